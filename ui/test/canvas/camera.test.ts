import { describe, expect, it } from "vitest";

import {
  centerOnFrame,
  cubicBezierEase,
  fitFrames,
  homeCamera,
  isUsableCamera,
  revealFrame,
  screenToWorld,
  wheelZoomFactor,
  zoomAt,
} from "../../src/state/camera";

describe("wheelZoomFactor", () => {
  it.each([
    ["a trackpad's small pixel delta zooms continuously", 5, 0, Math.exp(-0.05)],
    ["a trackpad's delta the other way", -12, 0, Math.exp(0.12)],
    ["a wheel notch in pixels zooms out by one button step", 91, 0, 1 / 1.2],
    ["a wheel notch in pixels zooms in by one button step", -91, 0, 1.2],
    ["a notch counted in lines", 3, 1, 1 / 1.2],
    ["a notch counted in pages", -1, 2, 1.2],
    ["no delta", 0, 1, 1],
  ])("%s", (_, deltaY, deltaMode, factor) => {
    expect(wheelZoomFactor(deltaY, deltaMode)).toBeCloseTo(factor, 12);
  });
});

describe("zoomAt", () => {
  it.each([
    ["zooms in about the pointer", { x: 10, y: 20, zoom: 1 }, 1.5, 1.5],
    ["stops exactly at the largest zoom", { x: 10, y: 20, zoom: 1.9 }, 1.2, 2],
    ["stops exactly at the smallest zoom", { x: -300, y: 5, zoom: 0.3 }, 1 / 1.5, 0.25],
  ])("%s", (_, camera, factor, zoom) => {
    const pointer = { x: 333, y: 211 };
    const before = screenToWorld(camera, pointer);
    const next = zoomAt(camera, factor, pointer);
    expect(next.zoom).toBe(zoom);
    const after = screenToWorld(next, pointer);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
  });

  it("resets 25 % to exactly 100 % keeping the centre's world point", () => {
    const camera = { x: 71, y: -40, zoom: 0.25 };
    const centre = { x: 500, y: 350 };
    const next = zoomAt(camera, 1 / camera.zoom, centre);
    expect(next.zoom).toBe(1);
    expect(screenToWorld(next, centre)).toEqual(screenToWorld(camera, centre));
  });
});

describe("fitFrames", () => {
  it("with no frames is the home camera", () => {
    expect(fitFrames([], 1000, 700)).toEqual({ x: 40, y: 40, zoom: 1 });
    expect(homeCamera()).toEqual({ x: 40, y: 40, zoom: 1 });
  });

  it("centres one window at 100 %", () => {
    expect(fitFrames([{ x: 40, y: 40, w: 420, h: 520 }], 1000, 700)).toEqual({ x: 500 - 250, y: 350 - 300, zoom: 1 });
  });

  it("never zooms below 25 % for windows spread over 10,000 px", () => {
    const camera = fitFrames([{ x: 0, y: 0, w: 420, h: 520 }, { x: 12000, y: 9000, w: 420, h: 520 }], 1000, 700);
    expect(camera.zoom).toBe(0.25);
  });

  it("shrinks to fit with a 40 px margin", () => {
    const camera = fitFrames([{ x: 0, y: 0, w: 1840, h: 100 }], 1000, 700);
    expect(camera.zoom).toBe(0.5);
    expect(camera.x).toBe(40);
  });
});

describe("revealFrame", () => {
  const camera = { x: 0, y: 0, zoom: 1 };

  it("hands back the same camera when the window is wholly visible, edges included", () => {
    expect(revealFrame(camera, { x: 0, y: 0, w: 1000, h: 700 }, 1000, 700)).toBe(camera);
  });

  it("centres a window that fits but is partly off screen", () => {
    const next = revealFrame(camera, { x: 900, y: 100, w: 420, h: 520 }, 1000, 700);
    expect(next).toEqual({ x: 500 - 1110, y: 350 - 360, zoom: 1 });
  });

  it("puts a window larger than the viewport at (40, 40)", () => {
    const next = revealFrame({ x: 0, y: 0, zoom: 2 }, { x: 100, y: 50, w: 420, h: 520 }, 1000, 700);
    expect(next).toEqual({ x: 40 - 200, y: 40 - 100, zoom: 2 });
    expect(centerOnFrame({ x: 0, y: 0, zoom: 2 }, { x: 100, y: 50, w: 420, h: 520 }, 1000, 700)).toEqual(next);
  });
});

describe("camera ease", () => {
  // The same curve solved to machine precision.
  function reference(p: number): number {
    const bx = (u: number) => 3 * 0.2 * (1 - u) ** 2 * u + 3 * 0.2 * (1 - u) * u ** 2 + u ** 3;
    let low = 0;
    let high = 1;
    for (let i = 0; i < 200; i += 1) {
      const mid = (low + high) / 2;
      if (bx(mid) < p) low = mid;
      else high = mid;
    }
    const u = (low + high) / 2;
    return 3 * 0.8 * (1 - u) ** 2 * u + 3 * 1 * (1 - u) * u ** 2 + u ** 3;
  }

  it("follows cubic-bezier(.2,.8,.2,1)", () => {
    const ease = cubicBezierEase("cubic-bezier(.2,.8,.2,1)");
    for (const p of [0, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 1]) expect(ease(p)).toBeCloseTo(reference(p), 4);
  });

  it("is the straight line for an unreadable easing", () => {
    const ease = cubicBezierEase("bouncy");
    for (const p of [0, 0.3, 0.7, 1]) expect(ease(p)).toBeCloseTo(p, 4);
  });
});

describe("stored cameras", () => {
  it.each([
    [{ x: 1, y: 2, zoom: 0.5 }, true],
    [{ x: 1, y: 2, zoom: 0 }, false],
    [{ x: 1, y: 2, zoom: -1 }, false],
    [{ x: 1, zoom: 1 }, false],
    [{ x: Number.NaN, y: 0, zoom: 1 }, false],
    [null, false],
  ])("%o usable: %s", (camera, usable) => {
    expect(isUsableCamera(camera)).toBe(usable);
  });
});

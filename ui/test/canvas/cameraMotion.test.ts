// The camera tween frame by frame, its stop on user input, the reduced-motion jump, bringing
// a window into view, and the gesture counter.
import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { fitAllThreads } from "../../src/canvas/cameraActions";
import { bringThreadIntoView } from "../../src/state/bringThreadIntoView";
import { beginCanvasGesture, setViewportSize, stopCameraTween, tweenCamera } from "../../src/state/cameraMotion";
import { useCameraStore } from "../../src/state/cameraStore";
import { useCanvasStore } from "../../src/state/canvasStore";
import { canvasView } from "../harness";

const state = () => useCanvasStore.getState();
const camera = () => useCameraStore.getState();
let reduced = false;
let frames: Array<[number, FrameRequestCallback]> = [];
let nextFrame = 1;

function runFrame(time: number): void {
  const due = frames;
  frames = [];
  for (const [, callback] of due) callback(time);
}

beforeEach(() => {
  reduced = false;
  frames = [];
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: reduced && query === "(prefers-reduced-motion: reduce)" }));
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    frames.push([nextFrame, callback]);
    return nextFrame++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => {
    frames = frames.filter(([frameId]) => frameId !== id);
  });
  setViewportSize({ w: 1000, h: 700 });
});

afterEach(() => {
  stopCameraTween();
  setViewportSize({ w: 0, h: 0 });
  vi.unstubAllGlobals();
});

describe("the camera tween", () => {
  it("starts at its first frame, eases, and lands exactly on the target", () => {
    act(() => camera().setCamera({ x: 0, y: 0, zoom: 1 }));
    tweenCamera({ x: 100, y: -100, zoom: 2 });
    runFrame(1000);
    expect(camera().camera).toEqual({ x: 0, y: 0, zoom: 1 });
    runFrame(1000 + 175);
    const halfway = camera().camera;
    expect(halfway.x).toBeGreaterThan(50);
    expect(halfway.zoom).toBeCloseTo(1 + halfway.x / 100, 10);
    runFrame(1000 + 350);
    expect(camera().camera).toEqual({ x: 100, y: -100, zoom: 2 });
    expect(frames).toHaveLength(0);
  });

  it("stops where it stands", () => {
    act(() => camera().setCamera({ x: 0, y: 0, zoom: 1 }));
    tweenCamera({ x: 100, y: 0, zoom: 1 });
    runFrame(0);
    runFrame(100);
    const stopped = camera().camera;
    stopCameraTween();
    runFrame(400);
    expect(camera().camera).toBe(stopped);
  });

  it("jumps when reduced motion is preferred", () => {
    reduced = true;
    act(() => state().openCanvas(canvasView(1, { a: [] })));
    fitAllThreads();
    expect(camera().camera).toEqual({ x: 500 - 250, y: 350 - 300, zoom: 1 });
    expect(frames).toHaveLength(0);
  });
});

describe("bringing a window into view", () => {
  it("leaves the camera when the window is wholly visible and glides to one that is not", () => {
    act(() => state().openCanvas(canvasView(1, { a: [] })));
    const still = { x: 0, y: 0, zoom: 1 };
    act(() => camera().setCamera(still));
    bringThreadIntoView("a");
    expect(frames).toHaveLength(0);
    act(() => camera().setCamera({ x: -2000, y: 0, zoom: 1 }));
    bringThreadIntoView("a");
    runFrame(0);
    runFrame(350);
    expect(camera().camera).toEqual({ x: 250, y: 50, zoom: 1 });
  });

  it("does nothing before the viewport is measured or for an unknown thread", () => {
    act(() => state().openCanvas(canvasView(1, { a: [] })));
    act(() => camera().setCamera({ x: -2000, y: 0, zoom: 1 }));
    bringThreadIntoView("missing");
    setViewportSize({ w: 0, h: 0 });
    bringThreadIntoView("a");
    expect(frames).toHaveLength(0);
  });
});

describe("the gesture counter", () => {
  it("marks the document while any gesture runs; an end works once", () => {
    const endPan = beginCanvasGesture();
    const endDrag = beginCanvasGesture();
    endPan();
    endPan();
    expect(document.documentElement.hasAttribute("data-canvas-gesture")).toBe(true);
    endDrag();
    expect(document.documentElement.hasAttribute("data-canvas-gesture")).toBe(false);
  });

  it("lets no text selection start while a gesture runs", () => {
    const selectionStarts = () => document.body.dispatchEvent(new Event("selectstart", { bubbles: true, cancelable: true }));
    const endPan = beginCanvasGesture();
    const endDrag = beginCanvasGesture();
    expect(selectionStarts()).toBe(false);
    endPan();
    expect(selectionStarts()).toBe(false);
    endDrag();
    expect(selectionStarts()).toBe(true);
  });
});

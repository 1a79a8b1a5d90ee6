import { describe, expect, it } from "vitest";

import { arrowHead, formatNumber, roundedPath, routeConnector, type Box } from "../src/connectors/geometry";

const box = (left: number, top: number, w: number, h: number): Box => ({ left, top, right: left + w, bottom: top + h });

describe("routeConnector", () => {
  const parent = box(40, 40, 420, 520);
  it.each([
    // 80 px apart: out of the parent's right edge, run 40 px right of it, into the child's left.
    ["straight right", box(540, 300, 420, 520), 0, "M460,100 L492,100 Q500,100 500,108 L500,312 Q500,320 508,320 L531,320", [540, 320], 1],
    ["a 32 px gap is still straight", box(492, 300, 420, 520), 0, "M460,100 L468,100 Q476,100 476,108 L476,316.5 Q476,320 479.5,320 L483,320", [492, 320], 1],
    ["a 31 px gap detours, lane 0", box(491, 300, 420, 520), 0, "M460,100 L917,100 Q925,100 925,108 L925,317.5 Q925,320 922.5,320 L920,320", [911, 320], -1],
    ["lane 2 runs 14 + 2 × 6 right of the rightmost edge", box(100, 600, 420, 520), 2, "M460,100 L538,100 Q546,100 546,108 L546,312 Q546,320 538,320 L529,320", [520, 320], -1],
    ["to the left", box(-500, 300, 420, 520), 0, "M40,100 L-12,100 Q-20,100 -20,108 L-20,312 Q-20,320 -28,320 L-71,320", [-80, 320], -1],
  ])("%s", (_name, child, lane, d, tip, dirX) => {
    const route = routeConnector(parent, child, 100, 320, lane);
    expect(route.d).toBe(d);
    expect([route.tip.x, route.tip.y]).toEqual(tip);
    expect(route.dir).toEqual({ x: dirX, y: 0 });
  });

  it("is one straight line when both ends are level", () => {
    const route = routeConnector(parent, box(540, 40, 420, 520), 60, 60, 0);
    expect(route.d).toBe("M460,60 L531,60");
    expect(route.length).toBe(71);
  });
});

describe("roundedPath", () => {
  it.each([
    ["segments under 16 px get half radii", [[0, 0], [10, 0], [10, 6], [30, 6]], "M0,0 L7,0 Q10,0 10,3 L10,3 Q10,6 13,6 L30,6"],
    ["collinear and repeated points go", [[0, 0], [5, 0], [5, 0], [20, 0], [20, 40]], "M0,0 L12,0 Q20,0 20,8 L20,40"],
    ["two decimals, and -0 is 0", [[-0.001, 0.123], [-0.004, 50.456]], "M0,0.12 L0,50.46"],
  ])("%s", (_name, points, d) => {
    expect(roundedPath(points.map(([x, y]) => ({ x, y }))).d).toBe(d);
  });

  it("measures curves by chords, close to the true quarter-circle-like arc", () => {
    const { length } = roundedPath([{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }]);
    // 92 + 92 of straight line, and a corner curve a little shorter than its 16 px of legs.
    expect(length).toBeGreaterThan(184 + 11.3);
    expect(length).toBeLessThan(184 + 16);
  });

  // A random walk of axis-aligned and slanted points always yields a well-formed path.
  it("always writes a well-formed path without NaN or -0", () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const number = String.raw`-?\d+(\.\d{1,2})?`;
    const point = `${number},${number}`;
    const grammar = new RegExp(`^M${point}( L${point} Q${point} ${point})* L${point}$`);
    for (let trial = 0; trial < 300; trial += 1) {
      const points = Array.from({ length: 2 + Math.floor(random() * 5) }, () => ({
        x: Math.round((random() - 0.5) * 400) / (random() < 0.5 ? 1 : 7),
        y: random() < 0.2 ? 0 : Math.round((random() - 0.5) * 400) / 3,
      }));
      const { d, length } = roundedPath(points);
      expect(d).toMatch(grammar);
      expect(d).not.toMatch(/(^|[ ,A-Z])-0(?![.\d])/);
      expect(d).not.toContain("NaN");
      expect(Number.isFinite(length)).toBe(true);
    }
  });

  it.each([
    [-0, "0"],
    [-0.004, "0"],
    [1.005, "1"],
    [2.5, "2.5"],
    [-12.346, "-12.35"],
  ])("formats %s as %s", (value, text) => {
    expect(formatNumber(value)).toBe(text);
  });
});

describe("arrowHead", () => {
  it.each([
    ["right", { x: 540, y: 320 }, { x: 1, y: 0 }, "540,320 531,316 531,324"],
    ["left", { x: 911, y: 320 }, { x: -1, y: 0 }, "911,320 920,316 920,324"],
  ])("points %s: the tip, then the base corners by x and y", (_name, tip, dir, points) => {
    expect(arrowHead(tip, dir)).toBe(points);
  });
});

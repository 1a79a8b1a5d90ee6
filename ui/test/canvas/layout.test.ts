import { describe, expect, it } from "vitest";

import {
  autoPlacedFrames,
  branchFrameIn,
  compareFramesIn,
  newRootFrameIn,
  pushBelowOverlaps,
  tidyLayout,
  windowFrames,
} from "../../src/state/layout";
import { canvasData, frameOf } from "./canvasData";

const stored = (x: number, y: number, w = 420, h = 520) => ({ x, y, w, h });

describe("tidy layout", () => {
  it("puts the root at (40, 40), branches in the next column, siblings 24 below the previous subtree", () => {
    const data = canvasData([
      { id: "root", blocks: ["b1", "b2"] },
      { id: "first", parent: ["root", "b1"], blocks: ["c1"] },
      { id: "deep", parent: ["first", "c1"] },
      { id: "second", parent: ["root", "b2"] },
    ]);
    const frames = tidyLayout(data);
    expect(frames.get("root")).toEqual(frameOf(40, 40));
    expect(frames.get("first")).toEqual(frameOf(540, 40));
    expect(frames.get("deep")).toEqual(frameOf(1040, 40));
    expect(frames.get("second")).toEqual(frameOf(540, 40 + 520 + 24));
  });

  it("counts a collapsed window 96 high and starts a standalone tree 120 below the main one", () => {
    const data = canvasData([
      { id: "root", blocks: ["b1", "b2"] },
      { id: "folded", parent: ["root", "b1"], ui: { collapsed: true } },
      { id: "next", parent: ["root", "b2"] },
      { id: "alone" },
    ]);
    const frames = tidyLayout(data);
    expect(frames.get("folded")).toEqual(frameOf(540, 40));
    expect(frames.get("next")).toEqual(frameOf(540, 40 + 96 + 24));
    expect(frames.get("alone")).toEqual(frameOf(40, 40 + 96 + 24 + 520 + 120));
  });

  it("sizes columns by their widest stored window", () => {
    const data = canvasData([
      { id: "root", blocks: ["b"], ui: stored(0, 0, 600, 300) },
      { id: "child", parent: ["root", "b"] },
    ]);
    const frames = tidyLayout(data);
    expect(frames.get("root")).toEqual(frameOf(40, 40, 600, 300));
    expect(frames.get("child")).toEqual(frameOf(40 + 600 + 80, 40));
  });
});

describe("window frames", () => {
  it("shows the tidy layout when no thread has a frame", () => {
    const data = canvasData([{ id: "a" }, { id: "b" }, { id: "c" }, { id: "d" }]);
    expect(windowFrames(data)).toEqual(tidyLayout(data));
  });

  it("raises a stored 100 × 50 frame to 280 × 200", () => {
    expect(windowFrames(canvasData([{ id: "a", ui: stored(5, 6, 100, 50) }])).get("a")).toEqual(frameOf(5, 6, 280, 200));
  });

  it("places a frameless branch beside its parent, pushed 24 px clear of a window in the way", () => {
    const data = canvasData([
      { id: "parent", blocks: ["b"], ui: stored(0, 0) },
      { id: "blocker", ui: stored(500, 100, 420, 300) },
      { id: "child", parent: ["parent", "b"] },
    ]);
    expect(windowFrames(data).get("child")).toEqual(frameOf(500, 424));
    expect(autoPlacedFrames(data)).toEqual([{ threadId: "child", frame: frameOf(500, 424) }]);
  });

  it("does not push a window whose edges only touch another", () => {
    const data = canvasData([
      { id: "parent", blocks: ["b"], ui: stored(0, 0) },
      { id: "above", ui: stored(500, -300, 420, 300) },
      { id: "child", parent: ["parent", "b"] },
    ]);
    expect(windowFrames(data).get("child")).toEqual(frameOf(500, 0));
  });

  it("avoids a collapsed window only by its header height", () => {
    const data = canvasData([
      { id: "parent", blocks: ["b"], ui: stored(0, 0) },
      { id: "folded", ui: { ...stored(500, 0), collapsed: true } },
      { id: "child", parent: ["parent", "b"] },
    ]);
    expect(windowFrames(data).get("child")).toEqual(frameOf(500, 96 + 24));
  });

  it("is computed once per data object", () => {
    const data = canvasData([{ id: "a" }]);
    expect(windowFrames(data)).toBe(windowFrames(data));
  });
});

describe("frames of new windows", () => {
  it("puts the first root at (40, 40) and a later one 120 below the lowest window", () => {
    expect(newRootFrameIn(canvasData([]))).toEqual(frameOf(40, 40));
    const data = canvasData([{ id: "a", ui: stored(100, 0, 420, 600) }, { id: "b", ui: stored(60, 500, 420, 400) }]);
    expect(newRootFrameIn(data)).toEqual(frameOf(60, 1020));
  });

  it("lines a branch's header up with its block", () => {
    const data = canvasData([{ id: "p", blocks: ["b"], ui: stored(10, 100) }]);
    expect(branchFrameIn(data, { threadId: "p", blockId: "b" }, 300)).toEqual(frameOf(510, 380));
    expect(branchFrameIn(data, { threadId: "p", blockId: "b" }, -50)).toEqual(frameOf(510, 80));
    expect(branchFrameIn(data, { threadId: "missing", blockId: "b" }, 300)).toBeNull();
  });

  it("stacks a comparison of three in one column 544 apart, moved down as a whole", () => {
    const data = canvasData([
      { id: "p", blocks: ["b"], ui: stored(0, 0) },
      { id: "small", ui: stored(500, 1000, 300, 200) },
    ]);
    const frames = compareFramesIn(data, { threadId: "p", blockId: "b" }, 20, 3);
    expect(frames).toEqual([frameOf(500, 1224), frameOf(500, 1768), frameOf(500, 2312)]);
  });

  it("pushes below the lowest of several overlapped windows", () => {
    expect(pushBelowOverlaps(frameOf(0, 0, 100, 100), [frameOf(50, 50, 10, 10), frameOf(0, 90, 10, 300)])).toEqual(frameOf(0, 414, 100, 100));
  });
});

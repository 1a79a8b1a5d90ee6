import { describe, expect, it } from "vitest";

import { splitTrees, threadTree } from "../../src/state/threadTree";
import { canvasData, type ThreadSpec } from "./canvasData";

const ids = (nodes: { thread: { id: string } }[]) => nodes.map((node) => node.thread.id);

describe("thread tree", () => {
  it("orders children by their anchor block, then by age, unknown blocks last", () => {
    const data = canvasData(
      [
        { id: "root", blocks: ["b1", "b2"] },
        { id: "late", parent: ["root", "gone"] },
        { id: "onB2", parent: ["root", "b2"] },
        { id: "onB1new", parent: ["root", "b1"], createdAt: "2026-02-02T00:00:00Z" },
        { id: "onB1old", parent: ["root", "b1"], createdAt: "2026-01-02T00:00:00Z" },
        { id: "other" },
      ],
      ["other", "root", "ghost"],
    );
    const nodes = threadTree(data);
    expect(ids(nodes)).toEqual(["other", "root", "onB1old", "onB1new", "onB2", "late"]);
    expect(nodes.map((node) => node.depth)).toEqual([0, 0, 1, 1, 1, 1]);
  });

  it("makes the first tree whose root has no parent the main one", () => {
    const data = canvasData([{ id: "orphan", parent: ["deleted", "b"] }, { id: "root", blocks: ["b"] }, { id: "kid", parent: ["root", "b"] }]);
    const { main, standalone } = splitTrees(data);
    expect(ids(main)).toEqual(["root", "kid"]);
    expect(standalone.map(ids)).toEqual([["orphan"]]);
    expect(splitTrees(canvasData([]))).toEqual({ main: [], standalone: [] });
  });

  it("lists every thread once and ends on random parent graphs with loops", () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    for (let round = 0; round < 200; round += 1) {
      const count = 1 + Math.floor(random() * 12);
      const specs: ThreadSpec[] = Array.from({ length: count }, (_, index) => {
        const pick = Math.floor(random() * (count + 2));
        // Some parents missing, some pointing at themselves or round in circles.
        return pick < count ? { id: `t${index}`, blocks: ["b"], parent: [`t${pick}`, "b"] } : pick === count ? { id: `t${index}`, blocks: ["b"] } : { id: `t${index}`, blocks: ["b"], parent: ["nowhere", "b"] };
      });
      const nodes = threadTree(canvasData(specs));
      expect(ids(nodes).sort()).toEqual(specs.map((spec) => spec.id).sort());
    }
  });
});

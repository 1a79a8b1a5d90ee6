import { describe, expect, it } from "vitest";

import { decideEntrance } from "../../src/state/entrance";
import { threadTree } from "../../src/state/threadTree";
import { canvasData } from "./canvasData";

describe("a window's entrance", () => {
  const nodes = threadTree(
    canvasData([
      { id: "old", blocks: ["b"] },
      { id: "branch", parent: ["old", "b"] },
      { id: "c1", parent: ["old", "b"], createdAt: "2026-03-01", ui: { group: "g" } },
      { id: "c2", parent: ["old", "b"], createdAt: "2026-03-02", ui: { group: "g" } },
      { id: "lonely", parent: ["old", "b"], createdAt: "2026-03-03", ui: { group: "h" } },
      { id: "root" },
    ]),
  );
  const node = (id: string) => nodes.find((n) => n.thread.id === id)!;
  const remembered = new Set(["old"]);

  it.each([
    ["old", remembered, false, { name: "none", delay: 0 }],
    ["branch", null, false, { name: "none", delay: 0 }],
    ["branch", remembered, false, { name: "branch", delay: 0 }],
    ["c1", remembered, false, { name: "compare", delay: 0 }],
    ["c2", remembered, false, { name: "compare", delay: 70 }],
    ["c2", remembered, true, { name: "compare", delay: 0 }],
    ["lonely", remembered, false, { name: "branch", delay: 0 }],
    ["root", remembered, false, { name: "spawnStandalone", delay: 0 }],
  ] as const)("of %s (memory %o, reduced %s) is %o", (id, memory, reduced, entrance) => {
    expect(decideEntrance(node(id), nodes, memory, reduced)).toEqual(entrance);
  });
});

import { describe, expect, it } from "vitest";

import { connectorEdges } from "../src/connectors/connectorEdges";
import { mapBrackets, mapRails, mapRows } from "../src/connectors/mapRows";
import { canvasOf } from "./canvasFixture";

describe("connectorEdges", () => {
  it("gives each parent's children lanes in tree order, parent by parent", () => {
    const view = canvasOf([
      { id: "root", blocks: ["r1", "r2"] },
      // Sorted by their anchor block: b2 comes before b1 although it is listed later.
      { id: "b1", parent: ["root", "r2"], blocks: ["x1"] },
      { id: "b2", parent: ["root", "r1"] },
      { id: "c1", parent: ["b1", "x1"] },
      { id: "orphan", parent: ["gone", "g1"] },
    ]);
    const { mainIds, standaloneIds, edges } = connectorEdges(view.data);
    expect(mainIds).toEqual(["root", "b2", "b1", "c1"]);
    expect(standaloneIds).toEqual([["orphan"]]);
    expect(edges.map((edge) => edge.kind === "branch" && [edge.id, edge.parent, edge.blockId, edge.lane, edge.lanes])).toEqual([
      ["b2", "root", "r1", 0, 2],
      ["b1", "root", "r2", 1, 2],
      ["c1", "b1", "x1", 0, 1],
    ]);
  });

  it("cycles merges through six lanes by creation time; a merge from a deleted thread keeps its place", () => {
    const stamp = (n: number) => `2026-01-01T00:00:0${n}Z`;
    const view = canvasOf([
      { id: "a", blocks: ["a1"] },
      {
        id: "t",
        merges: [7, 1, 2, 3, 4, 5, 6].map((n) => ({
          id: `m${n}`,
          createdAt: stamp(n),
          source: { threadId: n === 3 ? "deleted" : "a", blockId: "a1" },
        })),
      },
      // Made at the same moment as m1: stays after it, in listing order.
      { id: "u", merges: [{ id: "m1b", createdAt: stamp(1) }] },
    ]);
    const merges = connectorEdges(view.data).edges.filter((edge) => edge.kind === "merge");
    expect(merges.map((edge) => [edge.id, edge.lane])).toEqual([
      ["m1", 0],
      ["m1b", 1],
      ["m2", 2],
      ["m4", 4],
      ["m5", 5],
      ["m6", 0],
      ["m7", 1],
    ]);
    expect(merges[0]).toMatchObject({ source: { threadId: "a", blockId: "a1" }, target: "t" });
  });

  it("puts the seventh merge on lane 0", () => {
    const view = canvasOf([
      { id: "a", blocks: ["a1"] },
      { id: "t", merges: Array.from({ length: 7 }, (_unused, n) => ({ id: `m${n}`, createdAt: `2026-01-0${n + 1}` })) },
    ]);
    expect(connectorEdges(view.data).edges.map((edge) => edge.lane)).toEqual([0, 1, 2, 3, 4, 5, 0]);
  });
});

describe("thread map rows", () => {
  const view = canvasOf([
    { id: "root", blocks: ["r1", "r2"] },
    { id: "k1", parent: ["root", "r1"], ui: { group: "g" }, blocks: ["k"] },
    { id: "k1child", parent: ["k1", "k"] },
    { id: "k2", parent: ["root", "r1"], ui: { group: "g" } },
    { id: "lone", parent: ["root", "r2"], ui: { group: "solo" } },
    { id: "side", parent: ["gone", "x"] },
    { id: "side2", parent: ["side", "s"] },
  ]);
  view.data.threads.k2.createdAt = "2026-02-01T00:00:00Z";
  view.data.threads.side.notes.merges = [{ ...view.data.threads.k1.notes.merges[0], id: "m", source: { threadId: "k2", blockId: "b" }, sourceName: "k2", afterMessage: null, slice: [], createdAt: "x" }];
  const rows = mapRows(view.data);

  it("lists the main tree, then the standalone trees under their heading", () => {
    expect(rows.map((row) => (row.kind === "heading" ? `# ${row.label}` : `${row.depth} ${row.id}`))).toEqual([
      "0 root",
      "1 k1",
      "2 k1child",
      "1 k2",
      "1 lone",
      "# Standalone",
      "0 side",
      "1 side2",
    ]);
    const flags = rows.flatMap((row) => (row.kind === "thread" ? [[row.id, row.group, row.mergedSource]] : []));
    expect(flags).toContainEqual(["k1", { first: true, last: false }, false]);
    expect(flags).toContainEqual(["k2", { first: false, last: true }, true]);
    // A group of one is no group on the map.
    expect(flags).toContainEqual(["lone", null, false]);
  });

  it("draws elbows from each parent's dot, rails down to the last child, and compare brackets", () => {
    const { elbows, rails } = mapRails(rows);
    expect(elbows.map((line) => line.d)).toEqual([
      "M12 24 C12 32 26 28 26 36",
      "M26 48 C26 56 40 52 40 60",
      "M12 72 C12 80 26 76 26 84",
      "M12 96 C12 104 26 100 26 108",
      // After the heading the ancestry starts again.
      "M12 168 C12 176 26 172 26 180",
    ]);
    expect(elbows[0].color).toBe("#k10000");
    expect(rails).toEqual([
      { d: "M12 12 V108", color: "#root00" },
      { d: "M26 36 V60", color: "#k10000" },
      { d: "M12 156 V180", color: "#side00" },
    ]);
    expect(mapBrackets(rows)).toEqual(["M208 29 h4 V91 h-4"]);
  });
});

// How a layer of the start graph is drawn: the looks of edges and dots with and without a
// highlighted dot.
import { describe, expect, it } from "vitest";

import { drawLayer, type GraphColours } from "../src/start/drawGraph";
import type { Graph, GraphNode } from "../src/start/graph";

const colours: GraphColours = { node: "node", edge: "edge", edgeOpacity: 0.5, accent: "accent", ring: "ring", backOpacity: 0.4 };

const node = (x: number, nb: number[]): GraphNode => ({
  x, y: 10, vx: 0, vy: 0, ax: x, ay: 10, hub: false, deg: nb.length, ph: 0, nb: new Set(nb), r: 2, dir: 0, wob: 0,
});

// A chain 0 - 1 - 2 and a lone dot 3.
const graph: Graph = { nodes: [node(0, [1]), node(10, [0, 2]), node(20, [1]), node(30, [])], edges: [[0, 1, 10], [1, 2, 10]], W: 100, H: 50, clusters: [] };

interface Paint {
  kind: "stroke" | "fill";
  style: string;
  alpha: number;
  width: number;
  // The dots' centres (arcs) or the edges' starts (moves), in path order.
  arcs: number[];
  lines: number;
}

// A context that keeps each stroke and fill with the state and path it was made with.
function recordingContext() {
  const paints: Paint[] = [];
  let arcs: number[] = [];
  let lines = 0;
  const context = {
    strokeStyle: "", fillStyle: "", globalAlpha: 1, lineWidth: 1,
    setTransform: () => undefined,
    clearRect: () => undefined,
    beginPath: () => { arcs = []; lines = 0; },
    moveTo: () => undefined,
    lineTo: () => { lines += 1; },
    arc: (x: number) => { arcs.push(x); },
    stroke: () => paints.push({ kind: "stroke", style: context.strokeStyle, alpha: context.globalAlpha, width: context.lineWidth, arcs, lines }),
    fill: () => paints.push({ kind: "fill", style: context.fillStyle, alpha: context.globalAlpha, width: context.lineWidth, arcs, lines }),
  };
  return { context: context as unknown as CanvasRenderingContext2D, paints };
}

// Each edge's look, and per dot (by its x) the fills that cover it, in order.
function summary(paints: Paint[]) {
  const edges = paints.filter((paint) => paint.kind === "stroke").flatMap(({ style, alpha, width, lines }) =>
    Array.from({ length: lines }, () => [style, alpha, width]));
  const dots: Record<number, [string, number][]> = {};
  for (const { kind, style, alpha, arcs } of paints) {
    if (kind === "fill") for (const x of arcs) (dots[x] ??= []).push([style, alpha]);
  }
  return { edges, dots };
}

describe("drawing a layer", () => {
  it("draws every edge in the edge colour and every dot in the node colour when nothing is lit", () => {
    const { context, paints } = recordingContext();
    drawLayer(context, graph, 1, colours, null, false);
    expect(summary(paints)).toEqual({
      edges: [["edge", 0.5, 1.2], ["edge", 0.5, 1.2]],
      dots: { 0: [["node", 1]], 10: [["node", 1]], 20: [["node", 1]], 30: [["node", 1]] },
    });
  });

  it("lights the highlighted dot on its ring, its edges and neighbours, and fades the rest", () => {
    const { context, paints } = recordingContext();
    drawLayer(context, graph, 2, colours, 0, true);
    expect(summary(paints)).toEqual({
      edges: [["accent", 0.9, 1.4], ["edge", 0.07, 1]],
      dots: { 0: [["ring", 1], ["accent", 1]], 10: [["accent", 0.85]], 20: [["node", 0.2]], 30: [["node", 0.2]] },
    });
    expect(context.globalAlpha).toBe(1);
  });
});

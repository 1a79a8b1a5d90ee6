// Measures the start graph's frame in the page that runs it, for the benchmark driver: both
// layers' steps and drawing on real canvases, against the bare loop over the same node pairs.
import { drawLayer, readColours } from "./drawGraph";
import { backSeed, growBack, growFront, step, type Graph } from "./graph";

export interface FrameBenchResult {
  nodes: number;
  frameMs: number;
  // The frame's two steps alone, without drawing.
  stepsMs: number;
  pairLoopMs: number;
}

// Every pair's squared distance, which a frame's repulsion cannot do with less.
function pairLoop(graphs: Graph[]): number {
  let sum = 0;
  for (const { nodes } of graphs) {
    for (let i = 0; i < nodes.length; i += 1) {
      for (let j = i + 1; j < nodes.length; j += 1) {
        const dx = nodes[j].x - nodes[i].x;
        const dy = nodes[j].y - nodes[i].y;
        sum += dx * dx + dy * dy;
      }
    }
  }
  return sum;
}

export function benchStartGraphFrame(frames: number, seed = 7): FrameBenchResult {
  const W = window.innerWidth;
  const H = window.innerHeight;
  const dpr = window.devicePixelRatio || 1;
  const front = growFront(seed, W, H);
  const back = growBack(backSeed(seed), W, H);
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;inset:0;visibility:hidden;pointer-events:none";
  document.body.appendChild(host);
  const canvases = [front, back].map((graph) => {
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(graph.W * dpr);
    canvas.height = Math.round(graph.H * dpr);
    host.appendChild(canvas);
    return canvas.getContext("2d")!;
  });
  const colours = readColours(host);

  let started = performance.now();
  for (let frame = 0; frame < frames; frame += 1) {
    const t = frame * 16.7;
    step(front, t, null, null, true);
    step(back, t * 0.7, null, null, true);
    drawLayer(canvases[1], back, dpr, colours, null, false);
    drawLayer(canvases[0], front, dpr, colours, null, true);
  }
  const frameMs = (performance.now() - started) / frames;

  started = performance.now();
  for (let frame = 0; frame < frames; frame += 1) {
    step(front, frame * 16.7, null, null, true);
    step(back, frame * 16.7 * 0.7, null, null, true);
  }
  const stepsMs = (performance.now() - started) / frames;

  let sink = 0;
  started = performance.now();
  for (let frame = 0; frame < frames; frame += 1) sink += pairLoop([front, back]);
  const pairLoopMs = (performance.now() - started) / frames;
  host.remove();
  // The sum is kept so the loop cannot be left out.
  return { nodes: front.nodes.length + back.nodes.length + (sink < 0 ? 1 : 0), frameMs, stepsMs, pairLoopMs };
}

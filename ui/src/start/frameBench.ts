// Measures the start graph's frame in the page that runs it, for the benchmark driver: both
// layers' steps and drawing on real canvases, against the bare loop over the same node pairs.
// The web view rasterises a canvas lazily, when the page is next composited: each measured
// frame reads a pixel of both canvases back, so the drawing is paid inside the frame.
import { drawLayer, readColours } from "./drawGraph";
import { backSeed, growBack, growFront, step, type Graph } from "./graph";

export interface FrameBenchResult {
  nodes: number;
  frameMs: number;
  // The frame's script alone: steps and drawing calls, without the rasterising.
  scriptMs: number;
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

// Draws on the start screen's own canvases, as its frames do; the live graph draws its own
// layers again at its next frame.
export function benchStartGraphFrame(frames: number, seed = 7): FrameBenchResult {
  const root = document.querySelector<HTMLElement>("[data-start-graph]");
  const back = root?.querySelector<HTMLCanvasElement>(".start-graph-back")?.getContext("2d");
  const front = root?.querySelector<HTMLCanvasElement>(".start-graph-front")?.getContext("2d");
  if (!root || !back || !front) throw new Error("The start screen's graph is not shown.");
  const dpr = window.devicePixelRatio || 1;
  const frontGraph = growFront(seed, root.clientWidth, root.clientHeight);
  const backGraph = growBack(backSeed(seed), root.clientWidth, root.clientHeight);
  const colours = readColours(root);

  const frame = (index: number) => {
    const t = index * 16.7;
    step(frontGraph, t, null, null, true);
    step(backGraph, t * 0.7, null, null, true);
    drawLayer(back, backGraph, dpr, colours, null, false);
    drawLayer(front, frontGraph, dpr, colours, null, true);
  };
  frame(0);
  back.getImageData(0, 0, 1, 1);
  front.getImageData(0, 0, 1, 1);
  // Timed apart within each frame; sums of many frames even out the clock's coarse steps.
  let frameMs = 0;
  let scriptMs = 0;
  for (let index = 0; index < frames; index += 1) {
    const begun = performance.now();
    frame(index);
    const drawn = performance.now();
    back.getImageData(0, 0, 1, 1);
    front.getImageData(0, 0, 1, 1);
    frameMs += performance.now() - begun;
    scriptMs += drawn - begun;
  }
  frameMs /= frames;
  scriptMs /= frames;

  // The script-only loops are short: they run ten times as often for the clock to see them.
  const repeats = frames * 10;
  let started = performance.now();
  for (let index = 0; index < repeats; index += 1) {
    step(frontGraph, index * 16.7, null, null, true);
    step(backGraph, index * 16.7 * 0.7, null, null, true);
  }
  const stepsMs = (performance.now() - started) / repeats;

  let sink = 0;
  started = performance.now();
  for (let index = 0; index < repeats; index += 1) sink += pairLoop([frontGraph, backGraph]);
  const pairLoopMs = (performance.now() - started) / repeats;
  // The sum is kept so the loop cannot be left out.
  return { nodes: frontGraph.nodes.length + backGraph.nodes.length + (sink < 0 ? 1 : 0), frameMs, scriptMs, stepsMs, pairLoopMs };
}

// Draws one layer of the start graph: with a highlighted node, it and its neighbours light up
// in the accent colour and everything else fades.
import type { Graph } from "./graph";

export interface GraphColours {
  node: string;
  edge: string;
  edgeOpacity: number;
  accent: string;
  ring: string;
  backOpacity: number;
}

const TAU = Math.PI * 2;

// Each dot and line is its own path: this web view's canvas rasterises single circles and lines
// faster than one path of many. A style is set only when it differs from the last one set, as
// each setting parses its value again.
export function drawLayer(
  context: CanvasRenderingContext2D,
  graph: Graph,
  dpr: number,
  colours: GraphColours,
  highlighted: number | null,
  front: boolean,
): void {
  context.setTransform(dpr, 0, 0, dpr, 0, 0);
  context.clearRect(0, 0, graph.W, graph.H);
  const { nodes } = graph;
  const hot = highlighted === null ? null : nodes[highlighted];
  const lit = (index: number) => hot === null || index === highlighted || hot.nb.has(index);
  let stroke: string | null = null;
  let fill: string | null = null;
  let alpha: number | null = null;
  let width: number | null = null;
  const look = (kind: "stroke" | "fill", colour: string, opacity: number) => {
    if (kind === "stroke" ? colour !== stroke : colour !== fill) {
      if (kind === "stroke") context.strokeStyle = stroke = colour;
      else context.fillStyle = fill = colour;
    }
    if (opacity !== alpha) context.globalAlpha = alpha = opacity;
  };

  const { edges } = graph;
  for (let e = 0; e < edges.length; e += 1) {
    const [a, b] = edges[e];
    const touches = hot !== null && (a === highlighted || b === highlighted);
    look("stroke", touches ? colours.accent : colours.edge, touches ? 0.9 : hot === null ? colours.edgeOpacity : 0.07);
    const lineWidth = touches ? 1.4 : front ? 1 : 1.2;
    if (lineWidth !== width) context.lineWidth = width = lineWidth;
    context.beginPath();
    context.moveTo(nodes[a].x, nodes[a].y);
    context.lineTo(nodes[b].x, nodes[b].y);
    context.stroke();
  }

  for (let index = 0; index < nodes.length; index += 1) {
    const node = nodes[index];
    let radius = node.r;
    if (index === highlighted) {
      radius *= 1.35;
      look("fill", colours.ring, 1);
      context.beginPath();
      context.arc(node.x, node.y, radius + 5, 0, TAU);
      context.fill();
    }
    const isLit = lit(index);
    look("fill", isLit && hot !== null ? colours.accent : colours.node, !isLit ? 0.2 : hot !== null && index !== highlighted ? 0.85 : 1);
    context.beginPath();
    context.arc(node.x, node.y, radius, 0, TAU);
    context.fill();
  }
  context.globalAlpha = 1;
}

function number(text: string, fallback: number): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : fallback;
}

// The palette's colours as the element resolves them: the custom properties may hold
// light-dark() pairs, which a canvas cannot read, so a probe element resolves each one.
export function readColours(element: HTMLElement): GraphColours {
  const style = getComputedStyle(element);
  const probe = document.createElement("span");
  probe.style.display = "none";
  element.appendChild(probe);
  const colour = (name: string) => {
    probe.style.color = `var(${name})`;
    return getComputedStyle(probe).color;
  };
  const colours: GraphColours = {
    node: colour("--graph-node"),
    edge: colour("--graph-edge"),
    edgeOpacity: number(style.getPropertyValue("--graph-edge-op"), 0.5),
    accent: colour("--accent"),
    ring: colour("--start-ring"),
    backOpacity: number(style.getPropertyValue("--graph-bg-op"), 0.5),
  };
  probe.remove();
  return colours;
}

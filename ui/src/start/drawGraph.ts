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

// Each look is one path with one stroke or fill: drawing goes by the number of looks, not of
// dots and lines, which keeps a frame cheap where the canvas rasterises in software.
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
  const { nodes, edges } = graph;
  const hot = highlighted === null ? null : nodes[highlighted];

  // The edges that do not touch the highlighted node, then those that do.
  context.beginPath();
  for (let i = 0; i < edges.length; i += 1) {
    const [a, b] = edges[i];
    if (a === highlighted || b === highlighted) continue;
    context.moveTo(nodes[a].x, nodes[a].y);
    context.lineTo(nodes[b].x, nodes[b].y);
  }
  context.strokeStyle = colours.edge;
  context.globalAlpha = hot ? 0.07 : colours.edgeOpacity;
  context.lineWidth = front ? 1 : 1.2;
  context.stroke();

  if (!hot) {
    circles(context, graph, () => true);
    context.fillStyle = colours.node;
    context.globalAlpha = 1;
    context.fill();
    return;
  }

  context.beginPath();
  for (let i = 0; i < edges.length; i += 1) {
    const [a, b] = edges[i];
    if (a !== highlighted && b !== highlighted) continue;
    context.moveTo(nodes[a].x, nodes[a].y);
    context.lineTo(nodes[b].x, nodes[b].y);
  }
  context.strokeStyle = colours.accent;
  context.globalAlpha = 0.9;
  context.lineWidth = 1.4;
  context.stroke();

  // Faded dots, then the neighbours in the accent colour, then the highlighted dot on its ring.
  circles(context, graph, (index) => index !== highlighted && !hot.nb.has(index));
  context.fillStyle = colours.node;
  context.globalAlpha = 0.2;
  context.fill();
  circles(context, graph, (index) => hot.nb.has(index) && index !== highlighted);
  context.fillStyle = colours.accent;
  context.globalAlpha = 0.85;
  context.fill();

  const radius = hot.r * 1.35;
  context.globalAlpha = 1;
  context.beginPath();
  context.arc(hot.x, hot.y, radius + 5, 0, TAU);
  context.fillStyle = colours.ring;
  context.fill();
  context.beginPath();
  context.arc(hot.x, hot.y, radius, 0, TAU);
  context.fillStyle = colours.accent;
  context.fill();
}

// One path of the chosen nodes' dots, each its own closed circle.
function circles(context: CanvasRenderingContext2D, graph: Graph, chosen: (index: number) => boolean): void {
  const { nodes } = graph;
  context.beginPath();
  for (let i = 0; i < nodes.length; i += 1) {
    if (!chosen(i)) continue;
    const { x, y, r } = nodes[i];
    context.moveTo(x + r, y);
    context.arc(x, y, r, 0, TAU);
  }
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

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
  const lit = (index: number) =>
    highlighted === null || index === highlighted || nodes[highlighted].nb.has(index);

  for (const [a, b] of graph.edges) {
    const touches = highlighted !== null && (a === highlighted || b === highlighted);
    context.strokeStyle = touches ? colours.accent : colours.edge;
    context.globalAlpha = touches ? 0.9 : highlighted === null ? colours.edgeOpacity : 0.07;
    context.lineWidth = touches ? 1.4 : front ? 1 : 1.2;
    context.beginPath();
    context.moveTo(nodes[a].x, nodes[a].y);
    context.lineTo(nodes[b].x, nodes[b].y);
    context.stroke();
  }

  nodes.forEach((node, index) => {
    let radius = node.r;
    if (index === highlighted) {
      radius *= 1.35;
      context.globalAlpha = 1;
      context.fillStyle = colours.ring;
      context.beginPath();
      context.arc(node.x, node.y, radius + 5, 0, TAU);
      context.fill();
    }
    const isLit = lit(index);
    context.fillStyle = isLit && highlighted !== null ? colours.accent : colours.node;
    context.globalAlpha = !isLit ? 0.2 : highlighted !== null && index !== highlighted ? 0.85 : 1;
    context.beginPath();
    context.arc(node.x, node.y, radius, 0, TAU);
    context.fill();
  });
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

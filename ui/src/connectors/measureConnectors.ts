// One pass over the stage: where each edge's windows, anchor blocks and merge items stand, in
// world units, and the connectors that follow. Each element is measured at most once.
import { MERGE_COLOR, PIN_INSET, routeConnector, type Box, type Point, type Route } from "./geometry";
import type { Edge } from "./connectorEdges";

export interface DrawnConnector {
  id: string;
  kind: Edge["kind"];
  color: string;
  route: Omit<Route, "start">;
  start: Point;
}

function stageZoom(stage: Element): number {
  const zoom = Number(stage.getAttribute("data-zoom"));
  return Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

// The first element per value of each attribute, found in one walk of the stage.
function firstByValue(stage: Element, attributes: string[]): Map<string, Map<string, Element>> {
  const found = new Map(attributes.map((name) => [name, new Map<string, Element>()]));
  for (const element of stage.querySelectorAll(attributes.map((name) => `[${name}]`).join(","))) {
    for (const name of attributes) {
      const value = element.getAttribute(name);
      const byValue = found.get(name)!;
      if (value !== null && !byValue.has(value)) byValue.set(value, element);
    }
  }
  return found;
}

// `rectOf` is how an element is measured; the benchmark passes its own to learn which ones are.
export function measureConnectors(
  stage: Element,
  edges: Edge[],
  hidden: ReadonlySet<string>,
  rectOf: (element: Element) => DOMRect = (element) => element.getBoundingClientRect(),
): DrawnConnector[] {
  const origin = rectOf(stage);
  const zoom = stageZoom(stage);
  const boxes = new Map<Element, Box>();
  const box = (element: Element): Box => {
    let known = boxes.get(element);
    if (!known) {
      const rect = rectOf(element);
      known = {
        left: (rect.left - origin.left) / zoom,
        top: (rect.top - origin.top) / zoom,
        right: (rect.right - origin.left) / zoom,
        bottom: (rect.bottom - origin.top) / zoom,
      };
      boxes.set(element, known);
    }
    return known;
  };

  const hasMerges = edges.some((edge) => edge.kind === "merge");
  const found = firstByValue(stage, [
    "data-window",
    "data-thread-header",
    "data-window-scroll",
    ...(hasMerges ? ["data-merge-id"] : []),
  ]);
  const windows = found.get("data-window")!;
  const headers = found.get("data-thread-header")!;
  const scrolls = found.get("data-window-scroll")!;
  const mergeItems = found.get("data-merge-id") ?? new Map<string, Element>();
  const blocks = new Map<string, Element>();
  for (const element of stage.querySelectorAll("[data-thread-id][data-block-id]")) {
    const key = `${element.getAttribute("data-thread-id")}\n${element.getAttribute("data-block-id")}`;
    if (!blocks.has(key)) blocks.set(key, element);
  }

  const middle = (element: Element) => {
    const { top, bottom } = box(element);
    return (top + bottom) / 2;
  };
  const headerMiddle = (threadId: string) => {
    const header = headers.get(threadId);
    return header ? middle(header) : null;
  };
  // Ends stay within the thread's message list, so a block scrolled away holds the line at
  // the list's edge.
  const pinnedMiddle = (element: Element, threadId: string) => {
    const centre = middle(element);
    const scroll = scrolls.get(threadId);
    if (!scroll) return centre;
    const area = box(scroll);
    if (area.bottom - area.top < 2 * PIN_INSET) return (area.top + area.bottom) / 2;
    return Math.min(Math.max(centre, area.top + PIN_INSET), area.bottom - PIN_INSET);
  };
  const anchorHeight = (threadId: string, blockId: string) => {
    const block = blocks.get(`${threadId}\n${blockId}`);
    return block ? pinnedMiddle(block, threadId) : headerMiddle(threadId);
  };

  const drawn: DrawnConnector[] = [];
  for (const edge of edges) {
    const [from, to] = edge.kind === "branch" ? [edge.parent, edge.child] : [edge.source.threadId, edge.target];
    if (hidden.has(from) || hidden.has(to)) continue;
    const a = windows.get(from);
    const b = windows.get(to);
    if (!a || !b) continue;
    const ys = edge.kind === "branch" ? anchorHeight(edge.parent, edge.blockId) : anchorHeight(edge.source.threadId, edge.source.blockId);
    let ye: number | null;
    if (edge.kind === "branch") {
      ye = headerMiddle(edge.child);
    } else {
      const item = mergeItems.get(edge.id);
      ye = item ? pinnedMiddle(item, edge.target) : headerMiddle(edge.target);
    }
    if (ys === null || ye === null) continue;
    const { start, ...route } = routeConnector(box(a), box(b), ys, ye, edge.lane);
    drawn.push({ id: edge.id, kind: edge.kind, color: edge.kind === "branch" ? edge.color : MERGE_COLOR, route, start });
  }
  return drawn;
}

export function serializeConnectors(drawn: DrawnConnector[]): string {
  return drawn
    .map(({ id, kind, color, route, start }) =>
      [id, kind, color, route.d, `${route.tip.x},${route.tip.y}`, `${start.x},${start.y}`].join("|"),
    )
    .join("\n");
}

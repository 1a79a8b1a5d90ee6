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

// What a pass reads of one window, looked up the first time an edge needs it: the parts sit at
// the window's top (header, list), so a lookup stops early, and only a window that anchors an
// edge has its list searched for blocks and merge items; nothing walks the whole stage.
interface WindowParts {
  element: Element;
  header?: Element | null;
  scroll?: Element | null;
  blocks?: Map<string, Element>;
  mergeItems?: Map<string, Element>;
}

// The first descendant carrying `name`, when its value is `value`.
function partOf(root: Element, name: string, value: string): Element | null {
  const found = root.querySelector(`[${name}]`);
  return found?.getAttribute(name) === value ? found : null;
}

// The first element per value of `name` under `root`, among those `keep` accepts.
function firstByValue(root: Element, name: string, keep: (element: Element) => boolean = () => true): Map<string, Element> {
  const found = new Map<string, Element>();
  for (const element of root.querySelectorAll(`[${name}]`)) {
    const value = element.getAttribute(name)!;
    if (!found.has(value) && keep(element)) found.set(value, element);
  }
  return found;
}

// The connectors of the last pass by id, with what each was routed from: while a reply streams
// a pass finds nearly every window where it was, and keeps those connectors and their text
// rather than forming the same paths again.
interface Routed {
  a: Box;
  b: Box;
  ys: number;
  ye: number;
  lane: number;
  connector: DrawnConnector;
}
let lastPass = new Map<string, Routed>();
const texts = new WeakMap<DrawnConnector, string>();

const sameBox = (p: Box, q: Box) => p.left === q.left && p.top === q.top && p.right === q.right && p.bottom === q.bottom;

function connectorFor(edge: Edge, a: Box, b: Box, ys: number, ye: number): Routed {
  const color = edge.kind === "branch" ? edge.color : MERGE_COLOR;
  const last = lastPass.get(edge.id);
  if (last && last.connector.kind === edge.kind && last.connector.color === color && last.lane === edge.lane
    && last.ys === ys && last.ye === ye && sameBox(last.a, a) && sameBox(last.b, b)) {
    return last;
  }
  const { start, ...route } = routeConnector(a, b, ys, ye, edge.lane);
  return { a, b, ys, ye, lane: edge.lane, connector: { id: edge.id, kind: edge.kind, color, route, start } };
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

  // Windows are the stage's children.
  const windows = new Map<string, WindowParts>();
  for (const element of stage.children) {
    const threadId = element.getAttribute("data-window");
    if (threadId !== null && !windows.has(threadId)) windows.set(threadId, { element });
  }
  const header = (threadId: string) => {
    const parts = windows.get(threadId)!;
    if (parts.header === undefined) parts.header = partOf(parts.element, "data-thread-header", threadId);
    return parts.header;
  };
  const scroll = (threadId: string) => {
    const parts = windows.get(threadId)!;
    if (parts.scroll === undefined) parts.scroll = partOf(parts.element, "data-window-scroll", threadId);
    return parts.scroll;
  };
  // Blocks and merge items live in the window's message list (in the window itself when it has none).
  const listOf = (threadId: string) => scroll(threadId) ?? windows.get(threadId)!.element;
  const block = (threadId: string, blockId: string) => {
    const parts = windows.get(threadId)!;
    parts.blocks ??= firstByValue(listOf(threadId), "data-block-id", (element) => element.getAttribute("data-thread-id") === threadId);
    return parts.blocks.get(blockId);
  };
  const mergeItem = (threadId: string, mergeId: string) => {
    const parts = windows.get(threadId)!;
    parts.mergeItems ??= firstByValue(listOf(threadId), "data-merge-id");
    return parts.mergeItems.get(mergeId);
  };

  const middle = (element: Element) => {
    const { top, bottom } = box(element);
    return (top + bottom) / 2;
  };
  const headerMiddle = (threadId: string) => {
    const element = header(threadId);
    return element ? middle(element) : null;
  };
  // Ends stay within the thread's message list, so a block scrolled away holds the line at
  // the list's edge.
  const pinnedMiddle = (element: Element, threadId: string) => {
    const centre = middle(element);
    const list = scroll(threadId);
    if (!list) return centre;
    const area = box(list);
    if (area.bottom - area.top < 2 * PIN_INSET) return (area.top + area.bottom) / 2;
    return Math.min(Math.max(centre, area.top + PIN_INSET), area.bottom - PIN_INSET);
  };
  const anchorHeight = (threadId: string, blockId: string) => {
    const element = block(threadId, blockId);
    return element ? pinnedMiddle(element, threadId) : headerMiddle(threadId);
  };

  const drawn: DrawnConnector[] = [];
  const passed = new Map<string, Routed>();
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
      const item = mergeItem(edge.target, edge.id);
      ye = item ? pinnedMiddle(item, edge.target) : headerMiddle(edge.target);
    }
    if (ys === null || ye === null) continue;
    const routed = connectorFor(edge, box(a.element), box(b.element), ys, ye);
    passed.set(edge.id, routed);
    drawn.push(routed.connector);
  }
  lastPass = passed;
  return drawn;
}

function connectorText({ id, kind, color, route, start }: DrawnConnector): string {
  return [id, kind, color, route.d, `${route.tip.x},${route.tip.y}`, `${start.x},${start.y}`].join("|");
}

export function serializeConnectors(drawn: DrawnConnector[]): string {
  return drawn
    .map((connector) => {
      let text = texts.get(connector);
      if (text === undefined) {
        text = connectorText(connector);
        texts.set(connector, text);
      }
      return text;
    })
    .join("\n");
}

// One pass over the stage: where each edge's windows, anchor blocks and merge items stand, in
// world units, and the connectors that follow. Each element is measured at most once.
import { MERGE_COLOR, PIN_INSET, routeConnector, type Point, type Route } from "./geometry";
import type { Edge } from "./connectorEdges";
import type { StageParts } from "./stageParts";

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

// What a pass keeps for the next: the elements to measure, planned from the lookups, the edges
// and the hidden threads it was made for, and the connectors it drew. While none of those
// change (a reply streaming into a window changes none), a pass measures the elements in one
// loop and keeps each connector whose windows and ends stand where they did, and hands back the
// very same list when all of them do.
interface Planned {
  edge: Edge;
  color: string;
  // Indices into the elements: the two windows, the element whose middle each end takes and
  // the list it is pinned to (-1 for none).
  a: number;
  b: number;
  start: number;
  startList: number;
  end: number;
  endList: number;
  // What the connector was routed from, in world units: A's and B's left, top, right, bottom,
  // then the two ends' heights.
  from: Float64Array | null;
  connector: DrawnConnector | null;
}

interface Memory {
  generation: number;
  edges: Edge[];
  hidden: ReadonlySet<string>;
  elements: Element[];
  planned: Planned[];
  drawn: DrawnConnector[];
}

const memories = new WeakMap<StageParts, Memory>();
const texts = new WeakMap<DrawnConnector, string>();
const drawingTexts = new WeakMap<DrawnConnector[], string>();

function sameNumbers(p: Float64Array, q: Float64Array): boolean {
  for (let index = 0; index < p.length; index += 1) if (p[index] !== q[index]) return false;
  return true;
}

const sameIds = (p: ReadonlySet<string>, q: ReadonlySet<string>) => p === q || (p.size === q.size && [...p].every((id) => q.has(id)));

function plan(parts: StageParts, edges: Edge[], hidden: ReadonlySet<string>, before: Memory | undefined): Memory {
  const elements: Element[] = [parts.stage];
  const indices = new Map<Element, number>([[parts.stage, 0]]);
  const indexOf = (element: Element) => {
    let index = indices.get(element);
    if (index === undefined) {
      index = elements.length;
      elements.push(element);
      indices.set(element, index);
    }
    return index;
  };
  const header = (threadId: string) => {
    const element = parts.header(threadId);
    return element ? indexOf(element) : -1;
  };
  // Ends stay within the thread's message list, so a block scrolled away holds the line at
  // the list's edge; without a list, at the element's own middle.
  const pinned = (element: Element, threadId: string): [number, number] => {
    const at = indexOf(element);
    const list = parts.scroll(threadId);
    return [at, list ? indexOf(list) : -1];
  };
  const anchor = (threadId: string, blockId: string): [number, number] => {
    const element = parts.block(threadId, blockId);
    return element ? pinned(element, threadId) : [header(threadId), -1];
  };
  const earlier = new Map(before?.planned.map((entry) => [entry.edge.id, entry]));

  const planned: Planned[] = [];
  for (const edge of edges) {
    const [from, to] = edge.kind === "branch" ? [edge.parent, edge.child] : [edge.source.threadId, edge.target];
    if (hidden.has(from) || hidden.has(to)) continue;
    const a = parts.window(from);
    const b = parts.window(to);
    if (!a || !b) continue;
    const [start, startList] = edge.kind === "branch" ? anchor(edge.parent, edge.blockId) : anchor(edge.source.threadId, edge.source.blockId);
    let end: number;
    let endList = -1;
    if (edge.kind === "branch") {
      end = header(edge.child);
    } else {
      const item = parts.mergeItem(edge.target, edge.id);
      [end, endList] = item ? pinned(item, edge.target) : [header(edge.target), -1];
    }
    if (start < 0 || end < 0) continue;
    const color = edge.kind === "branch" ? edge.color : MERGE_COLOR;
    const last = earlier.get(edge.id);
    const same = last && last.edge.kind === edge.kind && last.color === color && last.edge.lane === edge.lane;
    planned.push({
      edge, color, a: indexOf(a), b: indexOf(b), start, startList, end, endList,
      from: same ? last.from : null, connector: same ? last.connector : null,
    });
  }
  return { generation: parts.generation, edges, hidden, elements, planned, drawn: before?.drawn ?? [] };
}

// `rectOf` is how an element is measured; the benchmark passes its own to learn which ones are.
export function measureConnectors(
  parts: StageParts,
  edges: Edge[],
  hidden: ReadonlySet<string>,
  rectOf: (element: Element) => DOMRect = (element) => element.getBoundingClientRect(),
): DrawnConnector[] {
  parts.catchUp();
  let memory = memories.get(parts);
  const replanned = !memory || memory.generation !== parts.generation || memory.edges !== edges || !sameIds(memory.hidden, hidden);
  if (replanned) {
    memory = plan(parts, edges, hidden, memory);
    memories.set(parts, memory);
  }
  const { elements, planned } = memory!;

  // Every element is measured in one loop, before anything else is done with the numbers.
  const sides = new Float64Array(elements.length * 4);
  for (let index = 0; index < elements.length; index += 1) {
    const rect = rectOf(elements[index]);
    sides[index * 4] = rect.left;
    sides[index * 4 + 1] = rect.top;
    sides[index * 4 + 2] = rect.right;
    sides[index * 4 + 3] = rect.bottom;
  }
  const zoom = stageZoom(parts.stage);
  const [left, top] = [sides[0], sides[1]];
  const x = (index: number, side: number) => (sides[index * 4 + side] - left) / zoom;
  const y = (index: number, side: number) => (sides[index * 4 + side] - top) / zoom;
  const middle = (index: number) => (y(index, 1) + y(index, 3)) / 2;
  const height = (index: number, list: number) => {
    const centre = middle(index);
    if (list < 0) return centre;
    const listTop = y(list, 1);
    const listBottom = y(list, 3);
    if (listBottom - listTop < 2 * PIN_INSET) return (listTop + listBottom) / 2;
    return Math.min(Math.max(centre, listTop + PIN_INSET), listBottom - PIN_INSET);
  };

  let changed = replanned;
  const from = new Float64Array(10);
  for (const entry of planned) {
    from[0] = x(entry.a, 0);
    from[1] = y(entry.a, 1);
    from[2] = x(entry.a, 2);
    from[3] = y(entry.a, 3);
    from[4] = x(entry.b, 0);
    from[5] = y(entry.b, 1);
    from[6] = x(entry.b, 2);
    from[7] = y(entry.b, 3);
    from[8] = height(entry.start, entry.startList);
    from[9] = height(entry.end, entry.endList);
    if (entry.connector && sameNumbers(entry.from!, from)) continue;
    const [al, at, ar, ab, bl, bt, br, bb, ys, ye] = from;
    const { start, ...route } = routeConnector({ left: al, top: at, right: ar, bottom: ab }, { left: bl, top: bt, right: br, bottom: bb }, ys, ye, entry.edge.lane);
    entry.from = from.slice();
    entry.connector = { id: entry.edge.id, kind: entry.edge.kind, color: entry.color, route, start };
    changed = true;
  }
  if (changed) memory!.drawn = planned.map((entry) => entry.connector!);
  return memory!.drawn;
}

function connectorText({ id, kind, color, route, start }: DrawnConnector): string {
  return [id, kind, color, route.d, `${route.tip.x},${route.tip.y}`, `${start.x},${start.y}`].join("|");
}

// The text is kept with the list: a pass that hands back the same list has the same text.
export function serializeConnectors(drawn: DrawnConnector[]): string {
  let whole = drawingTexts.get(drawn);
  if (whole === undefined) {
    whole = drawn
      .map((connector) => {
        let text = texts.get(connector);
        if (text === undefined) {
          text = connectorText(connector);
          texts.set(connector, text);
        }
        return text;
      })
      .join("\n");
    drawingTexts.set(drawn, whole);
  }
  return whole;
}

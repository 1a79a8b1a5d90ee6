// Where thread windows stand on the canvas: the stored frames, the frames of windows the
// canvas has not stored yet, the tidy depth-column layout and the frames of new windows.
// All world coordinates; nothing here touches the page.
import { roundFrame } from "../commands/commands";
import type { Anchor, Frame, ThreadUi } from "../records/records";
import type { ThreadNode } from "./threadNode";
import { splitTrees, threadTree, type CanvasData } from "./threadTree";

export const ORIGIN_X = 40;
export const ORIGIN_Y = 40;
export const DEFAULT_W = 420;
export const DEFAULT_H = 520;
export const MIN_W = 280;
export const MIN_H = 200;
export const CARD_H = 96;
export const GAP_X = 80;
export const GAP_Y = 24;
export const TREE_GAP = 120;
export const HEADER_MID = 20;

export type FramesMap = ReadonlyMap<string, Frame>;

// The frame the canvas stores for a thread, raised to the smallest size; null when any of its
// four numbers is missing or not finite.
export function storedFrame(ui: ThreadUi | undefined): Frame | null {
  if (!ui) return null;
  const { x, y, w, h } = ui;
  if (![x, y, w, h].every(Number.isFinite)) return null;
  return { x: x!, y: y!, w: Math.max(MIN_W, w!), h: Math.max(MIN_H, h!) };
}

function isCollapsed(data: CanvasData, threadId: string): boolean {
  return data.manifest.ui[threadId]?.collapsed === true;
}

// Open rectangles: windows whose edges only touch do not overlap.
function overlaps(a: Frame, b: Frame): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

export function pushBelowOverlaps(frame: Frame, frames: Iterable<Frame>): Frame {
  const others = [...frames];
  let placed = frame;
  for (;;) {
    const hit = others.filter((other) => overlaps(placed, other));
    if (hit.length === 0) return placed;
    placed = { ...placed, y: Math.max(...hit.map((other) => other.y + other.h)) + GAP_Y };
  }
}

// A frame as other windows must avoid it: a collapsed window is only a header high.
function asShown(data: CanvasData, threadId: string, frame: Frame): Frame {
  return isCollapsed(data, threadId) ? { ...frame, h: CARD_H } : frame;
}

interface OpenNode {
  depth: number;
  top: number;
  // The lowest edge of the node and of the children placed so far.
  bottom: number;
  lastChildBottom: number | null;
}

// Lays out one tree from its top; returns the tree's bottom edge.
function layOutTree(data: CanvasData, tree: ThreadNode[], top: number, into: Map<string, Frame>): number {
  const sizeOf = (node: ThreadNode) => {
    const stored = storedFrame(data.manifest.ui[node.thread.id]);
    return stored ? { w: stored.w, h: stored.h } : { w: DEFAULT_W, h: DEFAULT_H };
  };
  const columnWidths: number[] = [];
  for (const node of tree) columnWidths[node.depth] = Math.max(columnWidths[node.depth] ?? 0, sizeOf(node).w);
  const columnX: number[] = [ORIGIN_X];
  for (let depth = 1; depth < columnWidths.length; depth += 1) {
    columnX[depth] = columnX[depth - 1] + (columnWidths[depth - 1] ?? 0) + GAP_X;
  }

  const open: OpenNode[] = [];
  let treeBottom = top;
  const close = () => {
    const child = open.pop()!;
    const parent = open.at(-1);
    if (parent) {
      parent.bottom = Math.max(parent.bottom, child.bottom);
      parent.lastChildBottom = child.bottom;
    } else {
      treeBottom = Math.max(treeBottom, child.bottom);
    }
  };
  for (const node of tree) {
    while (open.length > 0 && open[open.length - 1].depth >= node.depth) close();
    const parent = open.at(-1);
    const y = !parent ? top : parent.lastChildBottom === null ? parent.top : parent.lastChildBottom + GAP_Y;
    const { w, h } = sizeOf(node);
    into.set(node.thread.id, { x: columnX[node.depth], y, w, h });
    const ownBottom = y + (isCollapsed(data, node.thread.id) ? CARD_H : h);
    open.push({ depth: node.depth, top: y, bottom: ownBottom, lastChildBottom: null });
  }
  while (open.length > 0) close();
  return treeBottom;
}

export function tidyLayout(data: CanvasData): Map<string, Frame> {
  const { main, standalone } = splitTrees(data);
  const frames = new Map<string, Frame>();
  let top = ORIGIN_Y;
  for (const tree of [main, ...standalone]) {
    if (tree.length === 0) continue;
    top = layOutTree(data, tree, top, frames) + TREE_GAP;
  }
  return frames;
}

function placeFrames(data: CanvasData): FramesMap {
  const nodes = threadTree(data);
  const frames = new Map<string, Frame>();
  const waiting: ThreadNode[] = [];
  for (const node of nodes) {
    const stored = storedFrame(data.manifest.ui[node.thread.id]);
    if (stored) frames.set(node.thread.id, stored);
    else waiting.push(node);
  }
  if (waiting.length === 0) return frames;
  if (frames.size === 0) return tidyLayout(data);
  const tidy = tidyLayout(data);
  for (const node of waiting) {
    const parentFrame = node.thread.parent ? frames.get(node.thread.parent.threadId) : undefined;
    const candidate = parentFrame
      ? { x: parentFrame.x + parentFrame.w + GAP_X, y: parentFrame.y, w: DEFAULT_W, h: DEFAULT_H }
      : tidy.get(node.thread.id)!;
    const shown = [...frames].map(([id, frame]) => asShown(data, id, frame));
    frames.set(node.thread.id, pushBelowOverlaps(candidate, shown));
  }
  return frames;
}

const framesByData = new WeakMap<CanvasData, FramesMap>();

// Every thread's frame, computed once per view data object and shared by all windows.
export function windowFrames(data: CanvasData): FramesMap {
  let frames = framesByData.get(data);
  if (!frames) {
    frames = placeFrames(data);
    framesByData.set(data, frames);
  }
  return frames;
}

// Every frame as the windows stand, collapsed ones only a header high.
export function shownFrames(data: CanvasData): Frame[] {
  return [...windowFrames(data)].map(([id, frame]) => asShown(data, id, frame));
}

// Threads, in tree order, whose windows stand where the page put them, not where the canvas
// stored them.
export function autoPlacedFrames(data: CanvasData): Array<{ threadId: string; frame: Frame }> {
  const frames = windowFrames(data);
  return threadTree(data)
    .filter((node) => !storedFrame(data.manifest.ui[node.thread.id]))
    .map((node) => ({ threadId: node.thread.id, frame: roundFrame(frames.get(node.thread.id)!) }));
}

function branchOrigin(data: CanvasData, anchor: Anchor, offset: number): Frame | null {
  const parent = windowFrames(data).get(anchor.threadId);
  if (!parent) return null;
  return roundFrame({
    x: parent.x + parent.w + GAP_X,
    y: parent.y + Math.min(Math.max(offset, 0), parent.h) - HEADER_MID,
    w: DEFAULT_W,
    h: DEFAULT_H,
  });
}

// A branch's window beside its parent, its header level with the block it grew from.
export function branchFrameIn(data: CanvasData, anchor: Anchor, offset: number): Frame | null {
  const origin = branchOrigin(data, anchor, offset);
  return origin && pushBelowOverlaps(origin, shownFrames(data));
}

// One column of windows for a comparison, moved down as a whole until it overlaps nothing.
export function compareFramesIn(data: CanvasData, anchor: Anchor, offset: number, count: number): Frame[] {
  const origin = branchOrigin(data, anchor, offset);
  if (!origin || count <= 0) return [];
  const column = pushBelowOverlaps({ ...origin, h: count * DEFAULT_H + (count - 1) * GAP_Y }, shownFrames(data));
  return Array.from({ length: count }, (_, index) =>
    roundFrame({ x: column.x, y: column.y + index * (DEFAULT_H + GAP_Y), w: DEFAULT_W, h: DEFAULT_H }),
  );
}

// A new root window goes below everything, at the left edge of the windows.
export const FIRST_FRAME: Frame = { x: ORIGIN_X, y: ORIGIN_Y, w: DEFAULT_W, h: DEFAULT_H };

export function newRootFrameIn(data: CanvasData): Frame {
  const frames = shownFrames(data);
  if (frames.length === 0) return FIRST_FRAME;
  return roundFrame({
    x: Math.min(...frames.map((f) => f.x)),
    y: Math.max(...frames.map((f) => f.y + f.h)) + TREE_GAP,
    w: DEFAULT_W,
    h: DEFAULT_H,
  });
}

// Thread ids of the standalone trees, once per view data object.
const standaloneByData = new WeakMap<CanvasData, ReadonlySet<string>>();

export function standaloneThreads(data: CanvasData): ReadonlySet<string> {
  let ids = standaloneByData.get(data);
  if (!ids) {
    ids = new Set(splitTrees(data).standalone.flat().map((node) => node.thread.id));
    standaloneByData.set(data, ids);
  }
  return ids;
}

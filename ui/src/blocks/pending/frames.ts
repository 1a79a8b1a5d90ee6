// Stand-in for the canvas modules windowFrames, branchFrameFor, compareFramesFor,
// saveAutoPlacedFrames and blockOffsetInWindow: the coordinator replaces this file with them
// when the branches meet. Here only stored frames count (no auto-placement yet), so there is
// nothing auto-placed to save.
import type { Anchor, CanvasView, Frame } from "../../commands/records";
import { useCanvasStore } from "../../shell/canvasStore";
import { findByData } from "../../shell/findByData";

const GAP_X = 80;
const GAP_Y = 24;
const DEFAULT_W = 420;
const DEFAULT_H = 520;
const HEADER_MID = 20;

export function windowFrames(data: CanvasView["data"]): Record<string, Frame> {
  const frames: Record<string, Frame> = {};
  for (const [id, ui] of Object.entries(data.manifest.ui)) {
    const { x, y, w, h } = ui;
    if (![x, y, w, h].every((value) => typeof value === "number" && Number.isFinite(value))) continue;
    frames[id] = { x: x!, y: y!, w: Math.max(280, w!), h: Math.max(200, h!) };
  }
  return frames;
}

const overlaps = (a: Frame, b: Frame) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

function pushBelowOverlaps(frame: Frame, frames: Frame[]): Frame {
  let placed = frame;
  for (;;) {
    const hit = frames.filter((other) => overlaps(placed, other));
    if (hit.length === 0) return placed;
    placed = { ...placed, y: Math.max(...hit.map((other) => other.y + other.h)) + GAP_Y };
  }
}

function columnFrame(anchor: Anchor, offset: number, height: number): Frame | null {
  const data = useCanvasStore.getState().view?.data;
  const frames = data ? windowFrames(data) : {};
  const parent = frames[anchor.threadId];
  if (!parent) return null;
  const frame = {
    x: Math.round(parent.x + parent.w + GAP_X),
    y: Math.round(parent.y + Math.min(Math.max(offset, 0), parent.h) - HEADER_MID),
    w: DEFAULT_W,
    h: Math.round(height),
  };
  return pushBelowOverlaps(frame, Object.values(frames));
}

export function branchFrameFor(anchor: Anchor, offset: number): Frame | null {
  return columnFrame(anchor, offset, DEFAULT_H);
}

export function compareFramesFor(anchor: Anchor, offset: number, count: number): Frame[] {
  const column = columnFrame(anchor, offset, count * DEFAULT_H + (count - 1) * GAP_Y);
  if (!column) return [];
  return Array.from({ length: count }, (_unused, index) => ({
    x: column.x,
    y: column.y + index * (DEFAULT_H + GAP_Y),
    w: DEFAULT_W,
    h: DEFAULT_H,
  }));
}

export async function saveAutoPlacedFrames(): Promise<boolean> {
  return useCanvasStore.getState().view !== null;
}

function zoomOf(stage: Element | null): number {
  const zoom = Number(stage?.getAttribute("data-zoom"));
  return Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

export function blockOffsetInWindow(threadId: string, blockId: string): number {
  if (useCanvasStore.getState().focusedThread === threadId) return HEADER_MID;
  const window = findByData("data-window", threadId);
  const block = window
    ? [...window.querySelectorAll<HTMLElement>("[data-block-id]")].find(
        (element) => element.dataset.blockId === blockId && element.dataset.threadId === threadId,
      )
    : undefined;
  if (!window || !block) return HEADER_MID;
  const outer = window.getBoundingClientRect();
  const inner = block.getBoundingClientRect();
  if (outer.height <= 0 || inner.height <= 0) return HEADER_MID;
  return (inner.top + inner.height / 2 - outer.top) / zoomOf(window.closest("[data-canvas-stage]"));
}

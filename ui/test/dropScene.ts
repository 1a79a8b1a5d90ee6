// A small scene for drops: elements placed at screen rectangles, found by a stand-in for
// elementFromPoint (the last placed element under the point is on top), and canvas views with
// shelf items and attachments.
import { vi } from "vitest";

import type { AttachmentMeta, CanvasView, ShelfItem } from "../src/records/records";
import { canvasView } from "./harness";

interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const placed: { element: Element; rect: Rect }[] = [];

export function placeAt<T extends Element>(element: T, rect: Rect): T {
  placed.push({ element, rect });
  element.getBoundingClientRect = () =>
    ({ ...rect, x: rect.left, y: rect.top, right: rect.left + rect.width, bottom: rect.top + rect.height, toJSON: () => rect }) as DOMRect;
  return element;
}

export function clearScene(): void {
  placed.length = 0;
  document.body.replaceChildren();
}

export function installHitTesting(): void {
  document.elementFromPoint = vi.fn((x: number, y: number) => {
    for (const { element, rect } of [...placed].reverse()) {
      const inside = x >= rect.left && x < rect.left + rect.width && y >= rect.top && y < rect.top + rect.height;
      if (inside && element.isConnected) return element;
    }
    return null;
  });
}

// Adds markup to the body and returns the element matching the selector.
export function addHtml(html: string): HTMLElement {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  const element = holder.firstElementChild as HTMLElement;
  document.body.append(element);
  return element;
}

export function attachment(id: string, name: string, extra: Partial<AttachmentMeta> = {}): AttachmentMeta {
  return {
    id,
    name,
    kind: "pdf",
    mediaType: "application/pdf",
    size: 2400,
    text: { status: "ok" },
    textChars: 10,
    addedAt: "2026-01-01T00:00:00Z",
    ...extra,
  };
}

export function fileItem(id: string, file: string): ShelfItem {
  return { id, kind: "file", file, md: "", createdAt: "2026-01-01T00:00:00Z" };
}

export function blockItem(id: string, threadId: string, blockId: string, md: string): ShelfItem {
  return { id, kind: "block", source: { threadId, blockId }, md, createdAt: "2026-01-01T00:00:00Z" };
}

// A canvas with threads "t1" and "t2" (stored frames), the given shelf and attachments.
export function shelfView(
  revision: number,
  shelf: ShelfItem[] = [],
  attachments: AttachmentMeta[] = [],
  extra: Partial<Pick<CanvasView, "imports" | "missing">> = {},
): CanvasView {
  const view = canvasView(revision, { t1: ["m1"], t2: [] });
  view.data.manifest.ui = {
    t1: { color: "#3366ff", collapsed: false, x: 40, y: 40, w: 420, h: 520 },
    t2: { color: "#999999", collapsed: false, x: 540, y: 40, w: 420, h: 520 },
  };
  view.data.threads.t1.messages[0].blocks = [{ id: "b1", md: "First block", depth: 0 }];
  view.data.shelf = shelf;
  view.data.attachments = attachments;
  return { ...view, ...extra };
}

// jsdom has no pointer events: mouse events with a pointer id serve.
export function installPointerEvents(): void {
  if (typeof window.PointerEvent === "function") return;
  class PointerEventStandIn extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
    }
  }
  window.PointerEvent = PointerEventStandIn as unknown as typeof PointerEvent;
}

// Dragging a shelf item out of the shelf: a press becomes a drag once the pointer has moved
// 4 px; until then the release is an ordinary click. The label follows the pointer and the
// release is routed like a file drop.
import type { PointerEvent as ReactPointerEvent } from "react";

import { prefersReducedMotion } from "../motion/presets";
import { routeDrop } from "./dropActions";
import { NO_HOVER, useDropStore } from "./dropStore";
import { hitTestDrop } from "./hitTestDrop";
import { NO_GHOST, useRailGhostStore } from "./railGhostStore";

export const DRAG_THRESHOLD_PX = 4;
export const GHOST_FADE_MS = 120;
// A click swallowed after a drag is waited for this long at most.
const SWALLOW_MS = 100;

export interface ShelfDragItem {
  id: string;
  label: string;
  asks: boolean;
}

let endRunning: (() => void) | null = null;
let ghostFade: ReturnType<typeof setTimeout> | null = null;

function cancelGhostFade(): void {
  if (ghostFade !== null) clearTimeout(ghostFade);
  ghostFade = null;
}

function fadeGhost(): void {
  cancelGhostFade();
  if (prefersReducedMotion()) {
    useRailGhostStore.setState(NO_GHOST);
    return;
  }
  useRailGhostStore.setState({ leaving: true });
  ghostFade = setTimeout(() => {
    ghostFade = null;
    useRailGhostStore.setState(NO_GHOST);
  }, GHOST_FADE_MS);
}

// The click a browser sends after the release would run the item's own action.
function swallowNextClick(element: HTMLElement): void {
  const swallow = (event: MouseEvent) => {
    if (!(event.target instanceof Node) || !element.contains(event.target)) return;
    event.preventDefault();
    event.stopPropagation();
    stop();
  };
  const timer = setTimeout(() => stop(), SWALLOW_MS);
  const stop = () => {
    clearTimeout(timer);
    document.removeEventListener("click", swallow, true);
  };
  document.addEventListener("click", swallow, true);
}

function pressedOnControl(event: ReactPointerEvent<HTMLElement>): boolean {
  const control = (event.target as Element).closest("button, a, input, textarea, select");
  return control !== null && control !== event.currentTarget && event.currentTarget.contains(control);
}

export function startShelfDrag(event: ReactPointerEvent<HTMLElement>, item: ShelfDragItem): void {
  if (event.button !== 0 || pressedOnControl(event)) return;
  endRunning?.();
  const element = event.currentTarget;
  const pointerId = event.pointerId;
  const start = { x: event.clientX, y: event.clientY };
  let dragging = false;

  try {
    element.setPointerCapture(pointerId);
  } catch {
    // Without the capture the document's listeners still follow the pointer.
  }

  const end = () => {
    document.removeEventListener("pointermove", onMove, true);
    document.removeEventListener("pointerup", onUp, true);
    document.removeEventListener("pointercancel", onCancel, true);
    document.removeEventListener("keydown", onKey, true);
    element.removeEventListener("lostpointercapture", onCancel);
    document.body.classList.remove("rail-dragging");
    try {
      if (element.hasPointerCapture?.(pointerId)) element.releasePointerCapture(pointerId);
    } catch {
      // Already gone with the element.
    }
    useDropStore.getState().setHover(NO_HOVER);
    if (endRunning === endNow) endRunning = null;
  };

  // Ended by the press of another drag: the label goes at once.
  function endNow() {
    end();
    if (dragging) {
      cancelGhostFade();
      useRailGhostStore.setState(NO_GHOST);
    }
  }

  const abandon = () => {
    if (dragging) swallowNextClick(element);
    end();
    if (dragging) fadeGhost();
  };

  function onMove(move: PointerEvent) {
    if (move.pointerId !== pointerId) return;
    if (!dragging) {
      if (Math.hypot(move.clientX - start.x, move.clientY - start.y) < DRAG_THRESHOLD_PX) return;
      dragging = true;
      cancelGhostFade();
      document.body.classList.add("rail-dragging");
    }
    useRailGhostStore.setState({ name: item.label, x: move.clientX, y: move.clientY, leaving: false });
    useDropStore.getState().setHover(hitTestDrop(move.clientX, move.clientY));
  }

  function onUp(up: PointerEvent) {
    if (up.pointerId !== pointerId) return;
    if (!dragging) {
      end();
      return;
    }
    const at = { x: up.clientX, y: up.clientY };
    const hit = hitTestDrop(at.x, at.y);
    end();
    cancelGhostFade();
    useRailGhostStore.setState(NO_GHOST);
    swallowNextClick(element);
    void routeDrop({ item: item.id }, hit, at, item.asks);
  }

  function onCancel(cancel: PointerEvent) {
    if (cancel.pointerId === pointerId) abandon();
  }

  function onKey(key: KeyboardEvent) {
    if (key.key !== "Escape" || !dragging) return;
    key.preventDefault();
    key.stopPropagation();
    abandon();
  }

  document.addEventListener("pointermove", onMove, true);
  document.addEventListener("pointerup", onUp, true);
  document.addEventListener("pointercancel", onCancel, true);
  document.addEventListener("keydown", onKey, true);
  element.addEventListener("lostpointercapture", onCancel);
  endRunning = endNow;
}

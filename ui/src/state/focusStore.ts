// What focus mode remembers beside the canvas store: where the window stood when the user
// entered (for the flight out), and which window takes the keyboard back after leaving.
import { create } from "zustand";

import type { Box } from "../motion/animations";
import { useCanvasStore } from "./canvasStore";
import { findByData } from "./findByData";

export interface FocusEntry {
  threadId: string;
  // The thread box on screen when the user entered; null when its window was not found.
  rect: Box | null;
  top: number;
}

interface FocusState {
  entry: FocusEntry | null;
  // The thread whose window gives its "Focus thread" button the keyboard after a leave.
  returnTo: string | null;
}

export const useFocusStore = create<FocusState>()(() => ({ entry: null, returnTo: null }));

// The top bar's bottom edge on screen: the box and the backdrop start below it.
export function measureTopOffset(): number {
  const bar = document.querySelector(".topbar");
  if (!bar) return 0;
  const box = bar.getBoundingClientRect();
  return Math.max(box.bottom, box.height);
}

function threadBoxRect(threadId: string): Box | null {
  const window = findByData("data-window", threadId, document.querySelector("[data-canvas-stage]") ?? document);
  const box = window?.querySelector("[data-thread-box]") ?? window;
  if (!box) return null;
  const { left, top, width, height } = box.getBoundingClientRect();
  return { left, top, width, height };
}

export function enterFocus(threadId: string): void {
  useFocusStore.setState({ entry: { threadId, rect: threadBoxRect(threadId), top: measureTopOffset() } });
  useCanvasStore.getState().setFocused(threadId);
}

// Leaves at once, without the flight back; the window still gets the keyboard back.
export function leaveFocusNow(): void {
  const threadId = useCanvasStore.getState().focusedThread;
  if (threadId === null) return;
  useFocusStore.setState({ returnTo: threadId });
  useCanvasStore.getState().setFocused(null);
}

// Ends the leave animation: only when the user has not focused another thread meanwhile.
export function finishLeave(threadId: string): void {
  if (useCanvasStore.getState().focusedThread !== threadId) return;
  useFocusStore.setState({ returnTo: threadId });
  useCanvasStore.getState().setFocused(null);
}

useCanvasStore.subscribe((state, previous) => {
  if (state.openEpoch !== previous.openEpoch) useFocusStore.setState({ entry: null, returnTo: null });
  else if (previous.focusedThread !== null && state.focusedThread === null) useFocusStore.setState({ entry: null });
});

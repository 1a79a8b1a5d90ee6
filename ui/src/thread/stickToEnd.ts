// Keeps a message list at its end while it grows, unless the reader has scrolled away from it.
// The list and the streaming bubble render apart (the bubble once per frame), so both run it
// after each of their renders; the list runs it again when its own box changes size (a header
// that grows with a late title or description takes its height from the list, and an item that
// grows without a render, as when a font arrives).
import { createContext, useContext, useLayoutEffect } from "react";

// A reader further than this from the end is not pulled down by new text.
export const STICK_TO_END_PX = 24;

export interface ScrollMemory {
  lastHeight: number | null;
  // The visible height at that moment: the reader's distance from the end is judged by the box
  // they were reading in, so a list that just became shorter still counts as read to its end.
  lastVisible?: number;
}

export function stickToEnd(element: HTMLElement, memory: ScrollMemory): void {
  const previous = memory.lastHeight;
  const visible = memory.lastVisible ?? element.clientHeight;
  if (previous === null || previous - element.scrollTop - visible <= STICK_TO_END_PX) {
    element.scrollTop = element.scrollHeight;
  }
  memory.lastHeight = element.scrollHeight;
  memory.lastVisible = element.clientHeight;
}

export const StickToEnd = createContext<() => void>(() => undefined);

// Runs the list's rule after every render of the calling component.
export function useStickToEnd(): void {
  const stick = useContext(StickToEnd);
  useLayoutEffect(stick);
}

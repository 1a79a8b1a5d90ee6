// Keeps a message list at its end while it grows, unless the reader has scrolled away from it.
// The list and the streaming bubble render apart (the bubble once per frame), so both run it
// after each of their renders.
import { createContext, useContext, useLayoutEffect } from "react";

// A reader further than this from the end is not pulled down by new text.
export const STICK_TO_END_PX = 24;

export interface ScrollMemory {
  lastHeight: number | null;
}

export function stickToEnd(element: HTMLElement, memory: ScrollMemory): void {
  const previous = memory.lastHeight;
  if (previous === null || previous - element.scrollTop - element.clientHeight <= STICK_TO_END_PX) {
    element.scrollTop = element.scrollHeight;
  }
  memory.lastHeight = element.scrollHeight;
}

export const StickToEnd = createContext<() => void>(() => undefined);

// Runs the list's rule after every render of the calling component.
export function useStickToEnd(): void {
  const stick = useContext(StickToEnd);
  useLayoutEffect(stick);
}

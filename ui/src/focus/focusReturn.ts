// Gives a thread window's "Focus thread" button the keyboard once focus mode for that thread
// has ended and the window shows its thread view again, unless something else has the focus.
import { useEffect } from "react";

import { useCanvasStore } from "../state/canvasStore";
import { findByData } from "../state/findByData";
import { useFocusStore } from "../state/focusStore";

function nothingFocused(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement;
}

export function useFocusReturn(threadId: string): void {
  const marked = useFocusStore((state) => state.returnTo === threadId);
  const inFocus = useCanvasStore((state) => state.focusedThread === threadId);

  useEffect(() => {
    if (!marked || inFocus) return;
    useFocusStore.setState({ returnTo: null });
    const button = findByData("data-window", threadId)?.querySelector<HTMLElement>(".focus-toggle");
    if (button && nothingFocused()) button.focus({ preventScroll: true });
  }, [marked, inFocus, threadId]);
}

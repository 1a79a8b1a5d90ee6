// Gives the keyboard to the composer of the thread that asked for the focus, once its window
// is on the canvas; a request whose composer does not appear within 500 ms is dropped.
import { useEffect, useRef } from "react";

import { useCanvasStore } from "../state/canvasStore";
import { findByData } from "../state/findByData";

export const FOCUS_WAIT_MS = 500;

export function useFocusRequest(bringIntoView: (threadId: string) => void): void {
  const threadId = useCanvasStore((state) => state.focusThreadId);
  const view = useCanvasStore((state) => state.view);
  const timer = useRef<{ threadId: string; id: ReturnType<typeof setTimeout> } | null>(null);

  useEffect(() => {
    const stopWaiting = () => {
      if (timer.current) clearTimeout(timer.current.id);
      timer.current = null;
    };
    if (threadId === null) {
      stopWaiting();
      return;
    }
    const composer = findByData("data-composer-for", threadId);
    if (composer) {
      stopWaiting();
      bringIntoView(threadId);
      composer.focus({ preventScroll: true });
      useCanvasStore.getState().requestFocus(null);
      return;
    }
    if (timer.current?.threadId === threadId) return;
    stopWaiting();
    timer.current = {
      threadId,
      id: setTimeout(() => {
        timer.current = null;
        if (useCanvasStore.getState().focusThreadId === threadId) useCanvasStore.getState().requestFocus(null);
      }, FOCUS_WAIT_MS),
    };
  }, [threadId, view, bringIntoView]);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current.id);
    },
    [],
  );
}

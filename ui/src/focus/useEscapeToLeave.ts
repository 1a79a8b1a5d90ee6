// Escape leaves focus mode unless it belongs to something in front of the box: a dialog, the
// seed choice, or this thread's comment editor while the user types in it. The capture phase
// sees the press before those close themselves, and remembers it.
import { useEffect, useRef } from "react";

import { useCanvasStore } from "../state/canvasStore";

function belongsToSomethingInFront(threadId: string): boolean {
  if (document.querySelector(".modal, .seed-choice")) return true;
  const commenting = useCanvasStore.getState().commenting;
  return commenting?.threadId === threadId && document.activeElement?.closest(".comment-editor") != null;
}

export function useEscapeToLeave(threadId: string, leave: () => void): void {
  const leaveRef = useRef(leave);
  leaveRef.current = leave;

  useEffect(() => {
    const claimed = new WeakSet<KeyboardEvent>();
    const onCapture = (event: KeyboardEvent) => {
      if (event.key === "Escape" && belongsToSomethingInFront(threadId)) claimed.add(event);
    };
    const onBubble = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !claimed.has(event) && !event.defaultPrevented) leaveRef.current();
    };
    window.addEventListener("keydown", onCapture, true);
    window.addEventListener("keydown", onBubble);
    return () => {
      window.removeEventListener("keydown", onCapture, true);
      window.removeEventListener("keydown", onBubble);
    };
  }, [threadId]);
}

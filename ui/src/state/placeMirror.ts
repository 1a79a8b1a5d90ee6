// The unsent drafts and the open comment editor, handed to the shell whenever they change but
// at most once a second: a page the shell has to load afresh (it froze, or its process ended)
// comes back with what the shell last received.
import { nativeBridge } from "../bridge/nativeBridge";
import { useCanvasStore } from "./canvasStore";

export const MIRROR_EVERY_MS = 1000;

const ignore = () => undefined;

// Starts mirroring; the returned function stops (a change still waiting is not sent).
export function mirrorPlace(): () => void {
  let lastSent = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const send = () => {
    timer = undefined;
    lastSent = performance.now();
    const { drafts, commenting } = useCanvasStore.getState();
    nativeBridge().mirrorPlace(drafts, commenting).catch(ignore);
  };
  const unsubscribe = useCanvasStore.subscribe((state, previous) => {
    if (state.drafts === previous.drafts && state.commenting === previous.commenting) return;
    if (timer !== undefined) return;
    timer = setTimeout(send, Math.max(0, lastSent + MIRROR_EVERY_MS - performance.now()));
  });
  return () => {
    unsubscribe();
    if (timer !== undefined) clearTimeout(timer);
  };
}

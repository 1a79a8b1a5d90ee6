// The keyboard may move the focus onto a control of a window that stands partly outside the
// canvas viewport (past its edge, or behind the thread map beside it): a block, the composer, a
// header or toolbar button. It then comes into view: its message list, if it has one, scrolls to
// it, and the camera pans just as far as it still reaches outside. A control within a block
// brings its whole block. Focus that a pointer press or a script gave moves nothing: the user
// pressed on what they could already see, or did not move the focus at all.
import { revealInList } from "../blocks/revealInList";
import { tweenCamera } from "../state/cameraMotion";
import { useCameraStore } from "../state/cameraStore";

// Room left between a revealed element and the viewport's edge.
export const REVEAL_MARGIN = 16;

export interface Span {
  start: number;
  end: number;
}

// How far a span must move along one axis to lie inside the visible span: nothing when it already
// does, else as far as brings it `margin` inside; a span too long to fit shows its start.
export function shiftIntoSpan(span: Span, visible: Span, margin: number): number {
  if (span.start >= visible.start && span.end <= visible.end) return 0;
  const start = visible.start + margin;
  const end = visible.end - margin;
  if (span.end - span.start > end - start || span.start < start) return start - span.start;
  return end - span.end;
}

export function installKeyboardReveal(viewport: HTMLElement): () => void {
  let frame = 0;
  // Whether the focus moves in the task of a key press (Tab, or a control a key opened): that
  // focus is the keyboard's. A text field matches :focus-visible whatever focused it, and a
  // script may focus one later on its own, so neither tells.
  let byKeyboard = false;
  let keyTask: ReturnType<typeof setTimeout> | undefined;
  const onKeyDown = () => {
    byKeyboard = true;
    clearTimeout(keyTask);
    keyTask = setTimeout(() => {
      byKeyboard = false;
    }, 0);
  };
  const onFocusIn = (event: FocusEvent) => {
    const target = event.target;
    if (!byKeyboard || !(target instanceof Element) || !target.closest("[data-window]")) return;
    const shown = target.closest(".block") ?? target;
    cancelAnimationFrame(frame);
    // After the browser's own reaction to the focus, so the rectangles are the ones that stay.
    frame = requestAnimationFrame(() => {
      if (!shown.isConnected) return;
      revealInList(shown);
      const box = shown.getBoundingClientRect();
      const view = viewport.getBoundingClientRect();
      const dx = shiftIntoSpan({ start: box.left, end: box.right }, { start: view.left, end: view.right }, REVEAL_MARGIN);
      const dy = shiftIntoSpan({ start: box.top, end: box.bottom }, { start: view.top, end: view.bottom }, REVEAL_MARGIN);
      if (dx === 0 && dy === 0) return;
      const { camera } = useCameraStore.getState();
      tweenCamera({ ...camera, x: camera.x + dx, y: camera.y + dy });
    });
  };
  document.addEventListener("keydown", onKeyDown, true);
  viewport.addEventListener("focusin", onFocusIn);
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(keyTask);
    document.removeEventListener("keydown", onKeyDown, true);
    viewport.removeEventListener("focusin", onFocusIn);
  };
}

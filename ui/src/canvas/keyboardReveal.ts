// Tab may land on a block whose window stands partly outside the canvas viewport (past its edge,
// or behind the thread map beside it). The block then comes into view: its list scrolls to it,
// and the camera pans just as far as the block still reaches outside.
import { revealInList } from "../blocks/revealInList";
import { tweenCamera } from "../state/cameraMotion";
import { useCameraStore } from "../state/cameraStore";

// Room left between a revealed block and the viewport's edge.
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
  const onFocusIn = (event: FocusEvent) => {
    const target = event.target;
    if (!(target instanceof Element) || !target.matches(":focus-visible")) return;
    const block = target.closest(".block");
    if (!block) return;
    cancelAnimationFrame(frame);
    // After the browser's own reaction to the focus, so the rectangles are the ones that stay.
    frame = requestAnimationFrame(() => {
      if (!block.isConnected) return;
      revealInList(block);
      const box = block.getBoundingClientRect();
      const view = viewport.getBoundingClientRect();
      const dx = shiftIntoSpan({ start: box.left, end: box.right }, { start: view.left, end: view.right }, REVEAL_MARGIN);
      const dy = shiftIntoSpan({ start: box.top, end: box.bottom }, { start: view.top, end: view.bottom }, REVEAL_MARGIN);
      if (dx === 0 && dy === 0) return;
      const { camera } = useCameraStore.getState();
      tweenCamera({ ...camera, x: camera.x + dx, y: camera.y + dy });
    });
  };
  viewport.addEventListener("focusin", onFocusIn);
  return () => {
    cancelAnimationFrame(frame);
    viewport.removeEventListener("focusin", onFocusIn);
  };
}

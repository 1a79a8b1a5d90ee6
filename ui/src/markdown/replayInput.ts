// Input a picture hands back to the page, replayed on the frame element so that it bubbles
// through the page as if the frame were not there (canvas zoom and pan, Escape, presses).
import type { PictureMessage } from "./pictureMessage";

const LINE_PX = 16;

function pagePoint(frame: HTMLIFrameElement, x: number, y: number, scale: number) {
  const rect = frame.getBoundingClientRect();
  const ratio = frame.offsetWidth > 0 ? rect.width / frame.offsetWidth : scale;
  return { clientX: rect.left + x * ratio, clientY: rect.top + y * ratio };
}

function scrollsOn(style: CSSStyleDeclaration, vertical: boolean): boolean {
  const overflow = vertical ? style.overflowY : style.overflowX;
  return overflow === "auto" || overflow === "scroll";
}

// The nearest ancestor that can still scroll that way, unless one that keeps its scrolling to
// itself comes first.
function scrollTarget(from: Element, vertical: boolean, forward: boolean): HTMLElement | null {
  for (let element = from.parentElement; element; element = element.parentElement) {
    const style = getComputedStyle(element);
    if (!scrollsOn(style, vertical)) continue;
    const position = vertical ? element.scrollTop : element.scrollLeft;
    const room = vertical ? element.scrollHeight - element.clientHeight : element.scrollWidth - element.clientWidth;
    if (forward ? position < room : position > 0) return element;
    const contained = vertical ? style.overscrollBehaviorY : style.overscrollBehaviorX;
    if (contained === "contain" || contained === "none") return null;
  }
  return null;
}

function replayWheel(frame: HTMLIFrameElement, message: Extract<PictureMessage, { kind: "wheel" }>, scale: number) {
  const wheel = new WheelEvent("wheel", {
    bubbles: true,
    cancelable: true,
    deltaX: message.dx,
    deltaY: message.dy,
    deltaMode: message.mode,
    ctrlKey: message.ctrl,
    metaKey: message.meta,
    ...pagePoint(frame, message.x, message.y, scale),
  });
  if (!frame.dispatchEvent(wheel)) return;
  const vertical = Math.abs(message.dy) >= Math.abs(message.dx);
  const delta = vertical ? message.dy : message.dx;
  if (delta === 0) return;
  const target = scrollTarget(frame, vertical, delta > 0);
  if (!target) return;
  const page = vertical ? target.clientHeight : target.clientWidth;
  const amount = delta * (message.mode === 1 ? LINE_PX : message.mode === 2 ? page : 1);
  target.scrollBy(vertical ? { top: amount } : { left: amount });
}

export function replayPictureInput(frame: HTMLIFrameElement, message: PictureMessage, scale: number): void {
  switch (message.kind) {
    case "wheel":
      return replayWheel(frame, message, scale);
    case "gesture": {
      const event = new Event(message.type, { bubbles: true, cancelable: true });
      Object.assign(event, { scale: message.scale, ...pagePoint(frame, message.x, message.y, scale) });
      frame.dispatchEvent(event);
      return;
    }
    case "escape":
      if (document.activeElement === frame) {
        frame.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
      }
      return;
    case "pointerdown":
      if (document.activeElement === frame || frame.matches(":hover")) {
        frame.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, cancelable: true }));
      }
      return;
    case "size":
      return;
  }
}

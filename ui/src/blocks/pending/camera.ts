// Stand-in for the canvas camera modules (centerOnFrame, tweenCamera, viewportSize) and for
// focus mode's leaveFocusNow: the coordinator replaces this file with them when the branches
// meet. Here the camera jumps instead of tweening.
import type { Frame } from "../../commands/records";
import type { Camera } from "../../shell/canvasRules";
import { useCanvasStore } from "../../shell/canvasStore";

export function centerOnFrame(camera: Camera, frame: Frame, vw: number, vh: number): Camera {
  const { zoom } = camera;
  if (frame.w * zoom <= vw && frame.h * zoom <= vh) {
    return { x: vw / 2 - (frame.x + frame.w / 2) * zoom, y: vh / 2 - (frame.y + frame.h / 2) * zoom, zoom };
  }
  return { x: 40 - frame.x * zoom, y: 40 - frame.y * zoom, zoom };
}

export function tweenCamera(target: Camera): void {
  useCanvasStore.getState().setCamera(target);
}

export function viewportSize(): { w: number; h: number } {
  const viewport = document.querySelector<HTMLElement>("[data-canvas-viewport]");
  return { w: viewport?.clientWidth ?? 0, h: viewport?.clientHeight ?? 0 };
}

export function leaveFocusNow(): void {
  const store = useCanvasStore.getState();
  if (store.focusedThread !== null) store.setFocused(null);
}

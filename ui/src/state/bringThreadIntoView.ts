// Moves the camera so that a thread's whole window is on screen; a window already wholly
// visible keeps the camera where it is.
import { revealFrame } from "./camera";
import { tweenCamera, viewportSize } from "./cameraMotion";
import { useCameraStore } from "./cameraStore";
import { useCanvasStore } from "./canvasStore";
import { windowFrames } from "./layout";

export function bringThreadIntoView(threadId: string): void {
  const { view } = useCanvasStore.getState();
  const { camera } = useCameraStore.getState();
  const frame = view ? windowFrames(view.data).get(threadId) : undefined;
  const { w, h } = viewportSize();
  if (!frame || w === 0 || h === 0) return;
  const target = revealFrame(camera, frame, w, h);
  if (target !== camera) tweenCamera(target);
}

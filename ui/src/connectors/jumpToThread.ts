// Flying the camera to a thread's window from the map.
import { centerOnFrame } from "../state/camera";
import { tweenCamera, viewportSize } from "../state/cameraMotion";
import { useCameraStore } from "../state/cameraStore";
import { useCanvasStore } from "../state/canvasStore";
import { findByData } from "../state/findByData";
import { leaveFocusNow } from "../state/focusStore";
import { windowFrames } from "../state/layout";
import { pulseMergeRing } from "./mergePulse";

export function jumpToThread(threadId: string): void {
  leaveFocusNow();
  const store = useCanvasStore.getState();
  const frame = store.view ? windowFrames(store.view.data).get(threadId) : undefined;
  const { w, h } = viewportSize();
  if (frame && w > 0 && h > 0) tweenCamera(centerOnFrame(useCameraStore.getState().camera, frame, w, h));
  store.bringToFront(threadId);
  const window = findByData("data-window", threadId);
  void pulseMergeRing(window?.querySelector("[data-thread-box]") ?? null);
}

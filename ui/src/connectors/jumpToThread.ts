// Flying the camera to a thread's window from the map.
import { useCanvasStore } from "../shell/canvasStore";
import { findByData } from "../shell/findByData";
import { centerOnFrame } from "../canvas/camera";
import { tweenCamera, viewportSize } from "../canvas/cameraMotion";
import { useCameraStore } from "../canvas/cameraStore";
import { windowFrames } from "../canvas/layout";
import { leaveFocusNow } from "../focus/focusStore";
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

// Flying the camera to a thread's window from the map.
import { useCanvasStore } from "../shell/canvasStore";
import { findByData } from "../shell/findByData";
import { centerOnFrame, leaveFocusNow, tweenCamera, viewportSize } from "../blocks/pending/camera";
import { windowFrames } from "../blocks/pending/frames";
import { pulseMerge } from "../blocks/pending/motion";

export function jumpToThread(threadId: string): void {
  leaveFocusNow();
  const store = useCanvasStore.getState();
  const frame = store.view ? windowFrames(store.view.data)[threadId] : undefined;
  const { w, h } = viewportSize();
  if (frame && w > 0 && h > 0) tweenCamera(centerOnFrame(store.camera, frame, w, h));
  store.bringToFront(threadId);
  const window = findByData("data-window", threadId);
  void pulseMerge(window?.querySelector("[data-thread-box]") ?? null);
}

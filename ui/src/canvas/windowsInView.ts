// The windows the viewport shows are marked, and a marked window is always rendered. Windows
// leave the rendering of their content to the engine while they are out of view, and the engine
// decides again which of them are in view only when it next renders a frame: until then a window
// the camera (or a new frame) has just brought on screen shows its box but takes no pointer, and
// on a busy machine a frame can be a second away. The mark is set at once, on every camera move,
// every new view and every window that comes in.
import type { Frame } from "../records/records";
import { frameMeets, worldInView } from "../state/camera";
import { viewportSize } from "../state/cameraMotion";
import { useCameraStore, type Camera } from "../state/cameraStore";
import { useCanvasStore } from "../state/canvasStore";
import { windowFrames } from "../state/layout";

export const IN_VIEW_ATTRIBUTE = "data-in-view";

// The ids whose frame reaches into a viewport of this size under the camera.
export function windowsInView(frames: ReadonlyMap<string, Frame>, camera: Camera, size: { w: number; h: number }): Set<string> {
  const span = worldInView(camera, size.w, size.h);
  const shown = new Set<string>();
  for (const [id, frame] of frames) if (frameMeets(frame, span)) shown.add(id);
  return shown;
}

// Keeps the mark on the stage's windows. The viewport's owner calls `refresh` when the
// viewport's size changed; `remove` stops it.
export function installWindowsInView(stage: HTMLElement): { refresh(): void; remove(): void } {
  const refresh = () => {
    const view = useCanvasStore.getState().view;
    const size = viewportSize();
    const shown = view && size.w > 0 && size.h > 0 ? windowsInView(windowFrames(view.data), useCameraStore.getState().camera, size) : new Set<string>();
    for (const element of stage.children) {
      const id = element.getAttribute("data-window");
      if (id === null || shown.has(id) === element.hasAttribute(IN_VIEW_ATTRIBUTE)) continue;
      if (shown.has(id)) element.setAttribute(IN_VIEW_ATTRIBUTE, "");
      else element.removeAttribute(IN_VIEW_ATTRIBUTE);
    }
  };
  const stopCamera = useCameraStore.subscribe((state, previous) => {
    if (state.camera !== previous.camera) refresh();
  });
  const stopView = useCanvasStore.subscribe((state, previous) => {
    if (state.view !== previous.view) refresh();
  });
  const arrivals = typeof MutationObserver === "function" ? new MutationObserver(refresh) : null;
  arrivals?.observe(stage, { childList: true });
  refresh();
  return {
    refresh,
    remove: () => {
      stopCamera();
      stopView();
      arrivals?.disconnect();
    },
  };
}

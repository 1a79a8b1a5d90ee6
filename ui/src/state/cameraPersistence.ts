// Each canvas keeps its camera: on opening, the stored one (or the home camera on the main
// tree's first window), and from then on every change is saved after 400 ms of stillness.
import { viewportSet, viewPrefsGet } from "../commands/commands";
import type { ViewPrefs } from "../records/records";
import { homeCamera, isUsableCamera } from "./camera";
import { useCameraStore } from "./cameraStore";
import { useCanvasStore } from "./canvasStore";
import { windowFrames } from "./layout";
import { splitTrees } from "./threadTree";

export const CAMERA_SAVE_DELAY_MS = 400;

// Starts the load for the canvas open now and calls `placed` once its camera is in place; the
// returned function ends the saving and drops a pending save (another canvas opened, or the
// canvas screen went away).
export function keepCanvasCamera(placed: () => void = () => undefined): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let unsubscribe: (() => void) | undefined;

  const startSaving = () => {
    unsubscribe = useCameraStore.subscribe((state, previous) => {
      if (state.camera === previous.camera) return;
      clearTimeout(timer);
      timer = setTimeout(() => {
        const { x, y, zoom } = useCameraStore.getState().camera;
        if (isUsableCamera({ x, y, zoom })) viewportSet({ x, y, zoom }).catch(() => undefined);
      }, CAMERA_SAVE_DELAY_MS);
    });
  };

  const restore = (prefs: ViewPrefs | null) => {
    if (stopped) return;
    const store = useCanvasStore.getState();
    const { setCamera } = useCameraStore.getState();
    if (isUsableCamera(prefs?.viewport)) {
      setCamera({ x: prefs.viewport.x, y: prefs.viewport.y, zoom: prefs.viewport.zoom });
    } else {
      const data = store.view?.data;
      const first = data ? splitTrees(data).main[0] : undefined;
      setCamera(homeCamera(first && data ? windowFrames(data).get(first.thread.id) : null));
    }
    store.setMapOpen(prefs?.mapOpen ?? false);
    startSaving();
    placed();
  };

  viewPrefsGet().then(restore, () => restore(null));
  return () => {
    stopped = true;
    clearTimeout(timer);
    unsubscribe?.();
  };
}

// The top bar's view buttons: zoom steps about the viewport's centre, back to 100 %, and a
// glide that fits every window on screen.
import { fitFrames, zoomAt, ZOOM_STEP } from "../state/camera";
import { stopCameraTween, tweenCamera, viewportSize } from "../state/cameraMotion";
import { useCameraStore } from "../state/cameraStore";
import { useCanvasStore } from "../state/canvasStore";
import { windowFrames } from "../state/layout";

function zoomAboutCentre(factorOf: (zoom: number) => number): void {
  stopCameraTween();
  const { camera, setCamera } = useCameraStore.getState();
  const { w, h } = viewportSize();
  setCamera(zoomAt(camera, factorOf(camera.zoom), { x: w / 2, y: h / 2 }));
}

export const zoomOut = () => zoomAboutCentre(() => 1 / ZOOM_STEP);
export const zoomIn = () => zoomAboutCentre(() => ZOOM_STEP);
export const resetZoom = () => zoomAboutCentre((zoom) => 1 / zoom);

// Collapsed windows count with their full height: expanding one later keeps it in view.
export function fitAllThreads(): void {
  const { view } = useCanvasStore.getState();
  const { w, h } = viewportSize();
  tweenCamera(fitFrames(view ? [...windowFrames(view.data).values()] : [], w, h));
}

// The top bar's view buttons: zoom steps about the viewport's centre, back to 100 %, and a
// glide that fits every window on screen.
import { useCanvasStore } from "../shell/canvasStore";
import { fitFrames, zoomAt, ZOOM_STEP } from "./camera";
import { stopCameraTween, tweenCamera, viewportSize } from "./cameraMotion";
import { useCameraStore } from "./cameraStore";
import { windowFrames } from "./layout";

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

// The camera's moving parts outside React: the eased tween, the count of running pointer
// gestures, and the last measured size of the viewport.
import { effects, prefersReducedMotion } from "../motion/presets";
import { cubicBezierEase } from "./camera";
import { useCameraStore, type Camera } from "./cameraStore";

const ease = cubicBezierEase(effects.camera.easing);

let tweenFrame: number | null = null;

export function stopCameraTween(): void {
  if (tweenFrame !== null) cancelAnimationFrame(tweenFrame);
  tweenFrame = null;
}

export function tweenCamera(target: Camera): void {
  stopCameraTween();
  const { camera: start, setCamera } = useCameraStore.getState();
  if (prefersReducedMotion()) {
    setCamera(target);
    return;
  }
  let startTime: number | null = null;
  const step = (time: number) => {
    startTime ??= time;
    const progress = Math.min(1, (time - startTime) / effects.camera.duration);
    if (progress >= 1) {
      tweenFrame = null;
      setCamera(target);
      return;
    }
    const s = ease(progress);
    setCamera({
      x: start.x + (target.x - start.x) * s,
      y: start.y + (target.y - start.y) * s,
      zoom: start.zoom + (target.zoom - start.zoom) * s,
    });
    tweenFrame = requestAnimationFrame(step);
  };
  tweenFrame = requestAnimationFrame(step);
}

let gestures = 0;

// The engine starts a selection wherever a dragged press starts one, on the empty grid too
// (a style that forbids selecting does not stop it there); a pan or a window move would then
// select the text of everything the pointer passes over.
const refuseSelection = (event: Event) => event.preventDefault();

// While a pan or a window drag runs, the document says so: embedded picture frames then let
// the pointer through instead of swallowing it; and no text selection starts.
export function beginCanvasGesture(): () => void {
  gestures += 1;
  document.documentElement.setAttribute("data-canvas-gesture", "");
  if (gestures === 1) document.addEventListener("selectstart", refuseSelection, true);
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    gestures = Math.max(0, gestures - 1);
    if (gestures > 0) return;
    document.documentElement.removeAttribute("data-canvas-gesture");
    document.removeEventListener("selectstart", refuseSelection, true);
  };
}

export interface ViewportSize {
  w: number;
  h: number;
}

let measured: ViewportSize = { w: 0, h: 0 };

export function viewportSize(): ViewportSize {
  return measured;
}

export function setViewportSize(size: ViewportSize): void {
  measured = size;
}

// The zoom as the stage carries it, for turning measured screen distances into world ones.
export function stageZoom(stage: Element | null): number {
  const zoom = Number(stage?.getAttribute("data-zoom"));
  return Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

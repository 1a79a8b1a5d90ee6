// Camera arithmetic: the camera {x, y, zoom} puts the world origin at screen point (x, y) and
// scales the world by zoom. Nothing here rounds; every result is a new object, except
// revealFrame's "already visible" answer, which hands back the very camera it was given so
// that callers can tell by identity that nothing needs to move.
import type { Frame } from "../records/records";
import type { Camera } from "./cameraStore";

export type { Camera };

export interface Point {
  x: number;
  y: number;
}

export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 2;
export const ZOOM_STEP = 1.2;
// Where a window's top-left corner goes when it cannot be centred, and the fit's margin.
const EDGE = 40;

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

// The zoom factor of one wheel event with Ctrl or Command held. A trackpad sends a stream of
// small pixel deltas, each zooming by e^(-deltaY * 0.01), which feels continuous. A mouse wheel
// sends one large delta per notch (about 91 px in WebKitGTK, or a count of lines or pages),
// which that rule would turn into a jump from 100 % to 40 %; so no single event moves the zoom
// further than one step of the zoom buttons.
const WHEEL_ZOOM_RATE = 0.01;
const DELTA_IN_PIXELS = 0; // WheelEvent.DOM_DELTA_PIXEL
const MAX_WHEEL_EXPONENT = Math.log(ZOOM_STEP);

export function wheelZoomFactor(deltaY: number, deltaMode: number): number {
  const exponent = deltaMode === DELTA_IN_PIXELS ? -deltaY * WHEEL_ZOOM_RATE : -Math.sign(deltaY) * MAX_WHEEL_EXPONENT;
  return Math.exp(Math.min(MAX_WHEEL_EXPONENT, Math.max(-MAX_WHEEL_EXPONENT, exponent)));
}

export function screenToWorld(camera: Camera, point: Point): Point {
  return { x: (point.x - camera.x) / camera.zoom, y: (point.y - camera.y) / camera.zoom };
}

// The part of the world a viewport of `w` × `h` shows under the camera.
export interface WorldSpan {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function worldInView(camera: Camera, w: number, h: number): WorldSpan {
  const left = -camera.x / camera.zoom;
  const top = -camera.y / camera.zoom;
  return { left, top, right: left + w / camera.zoom, bottom: top + h / camera.zoom };
}

export function frameMeets(frame: Frame, span: WorldSpan): boolean {
  return frame.x < span.right && frame.x + frame.w > span.left && frame.y < span.bottom && frame.y + frame.h > span.top;
}

export function zoomAt(camera: Camera, factor: number, point: Point): Camera {
  const zoom = clampZoom(camera.zoom * factor);
  const world = screenToWorld(camera, point);
  return { x: point.x - world.x * zoom, y: point.y - world.y * zoom, zoom };
}

export function centerOnFrame(camera: Camera, frame: Frame, vw: number, vh: number): Camera {
  const { zoom } = camera;
  if (frame.w * zoom <= vw && frame.h * zoom <= vh) {
    return { x: vw / 2 - (frame.x + frame.w / 2) * zoom, y: vh / 2 - (frame.y + frame.h / 2) * zoom, zoom };
  }
  return { x: EDGE - frame.x * zoom, y: EDGE - frame.y * zoom, zoom };
}

export function revealFrame(camera: Camera, frame: Frame, vw: number, vh: number): Camera {
  const left = frame.x * camera.zoom + camera.x;
  const top = frame.y * camera.zoom + camera.y;
  const right = left + frame.w * camera.zoom;
  const bottom = top + frame.h * camera.zoom;
  if (left >= 0 && top >= 0 && right <= vw && bottom <= vh) return camera;
  return centerOnFrame(camera, frame, vw, vh);
}

export function homeCamera(frame?: Frame | null): Camera {
  return frame ? { x: EDGE - frame.x, y: EDGE - frame.y, zoom: 1 } : { x: EDGE, y: EDGE, zoom: 1 };
}

export function fitFrames(frames: Frame[], vw: number, vh: number): Camera {
  if (frames.length === 0) return homeCamera(null);
  const minX = Math.min(...frames.map((f) => f.x));
  const minY = Math.min(...frames.map((f) => f.y));
  const maxX = Math.max(...frames.map((f) => f.x + f.w));
  const maxY = Math.max(...frames.map((f) => f.y + f.h));
  const width = Math.max(1, maxX - minX);
  const height = Math.max(1, maxY - minY);
  const zoom = Math.max(MIN_ZOOM, Math.min(1, (vw - 2 * EDGE) / width, (vh - 2 * EDGE) / height));
  return { x: vw / 2 - ((minX + maxX) / 2) * zoom, y: vh / 2 - ((minY + maxY) / 2) * zoom, zoom };
}

// A stored camera is used as it is when it can be drawn at all.
export function isUsableCamera(camera: { x?: unknown; y?: unknown; zoom?: unknown } | null | undefined): camera is Camera {
  if (!camera) return false;
  const { x, y, zoom } = camera;
  return Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(zoom) && (zoom as number) > 0;
}

// The progress along a CSS cubic-bezier(x1,y1,x2,y2) easing at time fraction p: the curve
// parameter whose x equals p is found by bisection (bounded, so a frame never waits on it).
export function cubicBezierEase(easing: string): (p: number) => number {
  const match = /^cubic-bezier\(([^)]*)\)$/.exec(easing.replace(/\s+/g, ""));
  const numbers = match ? match[1].split(",").map(Number) : [];
  const [x1, y1, x2, y2] = numbers.length === 4 && numbers.every(Number.isFinite) ? numbers : [0, 0, 1, 1];
  const along = (a: number, b: number, u: number) => 3 * a * (1 - u) ** 2 * u + 3 * b * (1 - u) * u ** 2 + u ** 3;
  return (p) => {
    let low = 0;
    let high = 1;
    let u = p;
    for (let step = 0; step < 24; step += 1) {
      const x = along(x1, x2, u);
      if (Math.abs(x - p) < 0.00001) break;
      if (x < p) low = u;
      else high = u;
      u = (low + high) / 2;
    }
    return along(y1, y2, u);
  };
}

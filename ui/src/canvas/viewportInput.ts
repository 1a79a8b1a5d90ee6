// The user's ways of moving the camera on the viewport element: the wheel pans, the wheel
// with Ctrl or Command zooms about the pointer, a pinch zooms, and a press on the empty grid
// drags the plane. Every one of them stops a running tween before it writes. The viewport
// itself never keeps a scroll offset.
import { wheelZoomFactor, zoomAt, type Point } from "../state/camera";
import { beginCanvasGesture, stopCameraTween } from "../state/cameraMotion";
import { useCameraStore, type Camera } from "../state/cameraStore";

// A pinch as the web view reports it: scale is relative to the pinch's start.
interface PinchEvent extends Event {
  scale?: number;
  clientX?: number;
  clientY?: number;
}

function pointIn(viewport: HTMLElement, clientX: number | undefined, clientY: number | undefined): Point {
  const rect = viewport.getBoundingClientRect();
  if (typeof clientX !== "number" || typeof clientY !== "number") return { x: rect.width / 2, y: rect.height / 2 };
  return { x: clientX - rect.left, y: clientY - rect.top };
}

function moveCamera(change: (camera: Camera) => Camera): void {
  stopCameraTween();
  const { camera, setCamera } = useCameraStore.getState();
  setCamera(change(camera));
}

// Installs the handlers; returns the function that removes them and ends a running pan.
export function installViewportInput(viewport: HTMLElement, stage: HTMLElement): () => void {
  const onWheel = (event: WheelEvent) => {
    if (event.ctrlKey || event.metaKey) {
      event.preventDefault();
      const point = pointIn(viewport, event.clientX, event.clientY);
      moveCamera((camera) => zoomAt(camera, wheelZoomFactor(event.deltaY, event.deltaMode), point));
      return;
    }
    // Over a window the wheel scrolls the window's own content.
    if (event.target instanceof Element && event.target.closest("[data-window]")) return;
    event.preventDefault();
    moveCamera((camera) => ({ x: camera.x - event.deltaX, y: camera.y - event.deltaY, zoom: camera.zoom }));
  };

  let pinchStartZoom = 1;
  const onGestureStart = (event: Event) => {
    event.preventDefault();
    stopCameraTween();
    pinchStartZoom = useCameraStore.getState().camera.zoom;
  };
  const onGestureChange = (event: Event) => {
    event.preventDefault();
    const { scale, clientX, clientY } = event as PinchEvent;
    if (typeof scale !== "number" || !Number.isFinite(scale) || scale === 0) return;
    const point = pointIn(viewport, clientX, clientY);
    moveCamera((camera) => zoomAt(camera, (pinchStartZoom * scale) / camera.zoom, point));
  };
  const onGestureEnd = (event: Event) => event.preventDefault();

  let pan: { pointerId: number; x: number; y: number; end: () => void } | null = null;
  const endPan = () => {
    if (!pan) return;
    const { pointerId, end } = pan;
    pan = null;
    end();
    if (viewport.hasPointerCapture?.(pointerId)) viewport.releasePointerCapture(pointerId);
  };
  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || (event.target !== viewport && event.target !== stage)) return;
    stopCameraTween();
    endPan();
    pan = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, end: beginCanvasGesture() };
    try {
      viewport.setPointerCapture(event.pointerId);
    } catch {
      endPan();
    }
  };
  const onPointerMove = (event: PointerEvent) => {
    if (!pan || event.pointerId !== pan.pointerId) return;
    const dx = event.clientX - pan.x;
    const dy = event.clientY - pan.y;
    pan.x = event.clientX;
    pan.y = event.clientY;
    if (dx !== 0 || dy !== 0) moveCamera((camera) => ({ x: camera.x + dx, y: camera.y + dy, zoom: camera.zoom }));
  };
  const onPointerEnd = (event: PointerEvent) => {
    if (pan && event.pointerId === pan.pointerId) endPan();
  };

  // The camera alone moves the plane. The engine may still scroll the viewport to reveal a
  // focused element (even one focused with preventScroll), which would offset every window
  // from where the camera puts it; so any such scroll is undone at once.
  const onScroll = () => {
    viewport.scrollTop = 0;
    viewport.scrollLeft = 0;
  };

  const active = { passive: false } as const;
  const listeners: Array<[string, EventListener, AddEventListenerOptions | undefined]> = [
    ["wheel", onWheel as EventListener, active],
    ["gesturestart", onGestureStart, active],
    ["gesturechange", onGestureChange, active],
    ["gestureend", onGestureEnd, active],
    ["pointerdown", onPointerDown as EventListener, undefined],
    ["pointermove", onPointerMove as EventListener, undefined],
    ["pointerup", onPointerEnd as EventListener, undefined],
    ["pointercancel", onPointerEnd as EventListener, undefined],
    ["lostpointercapture", onPointerEnd as EventListener, undefined],
    ["scroll", onScroll, undefined],
  ];
  for (const [type, listener, options] of listeners) viewport.addEventListener(type, listener, options);
  return () => {
    for (const [type, listener, options] of listeners) viewport.removeEventListener(type, listener, options);
    endPan();
  };
}

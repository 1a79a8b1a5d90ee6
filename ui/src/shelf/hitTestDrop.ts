// What lies under a screen point for a drop: the shelf, a thread, the empty canvas or nothing.
import { screenToWorld } from "../state/camera";
import { useCameraStore } from "../state/cameraStore";
import type { Hover } from "./dropStore";
import { NO_HOVER } from "./dropStore";

export function hitTestDrop(x: number, y: number): Hover {
  const element = document.elementFromPoint(x, y);
  if (!element) return NO_HOVER;
  if (element.closest("[data-rail], [data-shelf-target]")) return { kind: "rail" };
  const thread =
    element.closest("[data-drop-thread]")?.getAttribute("data-drop-thread") ??
    element.closest("[data-window]")?.getAttribute("data-window");
  if (thread) return { kind: "thread", threadId: thread };
  if (element.closest("[data-drop-ignore]")) return NO_HOVER;
  const canvas = element.closest("main.canvas");
  if (!canvas) return NO_HOVER;
  const box = canvas.getBoundingClientRect();
  const world = screenToWorld(useCameraStore.getState().camera, { x: x - box.left, y: y - box.top });
  return { kind: "canvas", ...world };
}

// Whether the point is over the top bar's Artifacts button, which opens the shelf when a
// drag rests on it.
export function isOverShelfTarget(x: number, y: number): boolean {
  return document.elementFromPoint(x, y)?.closest("[data-shelf-target]") != null;
}

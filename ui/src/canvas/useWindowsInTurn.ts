// Which windows of a canvas just opened are in the document yet. A canvas of dozens of windows
// would be one long task to put in at once: the windows in view come in with the canvas, the
// others follow nearest first, a few a task, so input is handled in between. A window, once
// in, stays; windows the canvas gains later come in at once.
import { useLayoutEffect, useReducer, useRef } from "react";
import { flushSync } from "react-dom";

import type { Frame } from "../records/records";
import { frameMeets, worldInView } from "../state/camera";
import { viewportSize } from "../state/cameraMotion";
import { useCameraStore } from "../state/cameraStore";
import { TASK_MS } from "../thread/useGrowingCount";

// A canvas with no more windows than this puts them all in at once.
export const WINDOWS_AT_ONCE = 12;

// The windows of `ids`, those in view first and then nearest the view's centre first, by the
// camera of now, and how many are in view.
function byNearness(ids: Iterable<string>, frames: ReadonlyMap<string, Frame>): { order: string[]; inView: number } {
  const measured = viewportSize();
  const span = worldInView(useCameraStore.getState().camera, measured.w || window.innerWidth, measured.h || window.innerHeight);
  const centre = { x: (span.left + span.right) / 2, y: (span.top + span.bottom) / 2 };
  const placed = [...ids].map((id) => {
    const frame = frames.get(id);
    if (!frame) return { id, visible: true, distance: 0 };
    const visible = frameMeets(frame, span);
    const distance = Math.hypot(frame.x + frame.w / 2 - centre.x, frame.y + frame.h / 2 - centre.y);
    return { id, visible, distance };
  });
  placed.sort((a, b) => Number(b.visible) - Number(a.visible) || a.distance - b.distance);
  return { order: placed.map((item) => item.id), inView: placed.filter((item) => item.visible).length };
}

// Whether the window of `id` is in the document yet; `ids` and `frames` are the canvas's
// windows as it opened.
export function useWindowsInTurn(ids: readonly string[], frames: ReadonlyMap<string, Frame>): (id: string) => boolean {
  const waiting = useRef<Set<string> | null>(null);
  if (waiting.current === null) {
    const { order, inView } = ids.length > WINDOWS_AT_ONCE ? byNearness(ids, frames) : { order: [], inView: 0 };
    waiting.current = new Set(order.slice(Math.max(1, inView)));
  }
  const [, rerender] = useReducer((count: number) => count + 1, 0);

  useLayoutEffect(() => {
    const left = waiting.current!;
    if (left.size === 0) return;
    let alive = true;
    const tasks = new MessageChannel();
    tasks.port1.onmessage = () => {
      const start = performance.now();
      while (alive && left.size > 0 && performance.now() - start < TASK_MS) {
        left.delete(byNearness(left, frames).order[0]);
        flushSync(rerender);
      }
      if (alive && left.size > 0) tasks.port2.postMessage(null);
    };
    tasks.port2.postMessage(null);
    return () => {
      alive = false;
      tasks.port1.close();
    };
    // The windows as the canvas opened are the ones that wait.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (id) => !waiting.current!.has(id);
}

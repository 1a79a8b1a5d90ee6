// Moving and resizing one window with the pointer. While the pointer is down, and until the
// view holds a new frame for the thread, the window shows its own frame; only this window
// re-renders on a pointer move.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";

import { roundFrame } from "../commands/commands";
import type { Frame } from "../records/records";
import { beginCanvasGesture, stopCameraTween } from "../state/cameraMotion";
import { useCameraStore } from "../state/cameraStore";
import { useCanvasStore } from "../state/canvasStore";
import { MIN_H, MIN_W } from "../state/layout";
import { saveWindowFrame } from "../state/placement";

export type DragMode = "move" | "resize";

interface OwnFrame {
  frame: Frame;
  // The frames the stored value may still show while the new one is on its way.
  superseded: Frame[];
}

const sameFrame = (a: Frame | null | undefined, b: Frame | null | undefined) =>
  !!a && !!b && a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

export function draggedFrame(mode: DragMode, start: Frame, dx: number, dy: number): Frame {
  return mode === "move"
    ? { ...start, x: start.x + dx, y: start.y + dy }
    : { ...start, w: Math.max(MIN_W, start.w + dx), h: Math.max(MIN_H, start.h + dy) };
}

export interface WindowDrag {
  shown: Frame | null;
  dragging: boolean;
  startDrag(event: ReactPointerEvent, mode: DragMode): void;
}

export function useWindowDrag(threadId: string, stored: Frame | null): WindowDrag {
  const [own, setOwn] = useState<OwnFrame | null>(null);
  const [dragging, setDragging] = useState(false);
  const stop = useRef<(() => void) | null>(null);

  const keepsOwn = own !== null && (dragging || own.superseded.some((frame) => sameFrame(frame, stored)));
  const shown = keepsOwn ? own.frame : stored;
  useEffect(() => {
    if (own !== null && !keepsOwn) setOwn(null);
  }, [own, keepsOwn]);

  const shownRef = useRef(shown);
  shownRef.current = shown;
  const storedRef = useRef(stored);
  storedRef.current = stored;

  const startDrag = useCallback(
    (event: ReactPointerEvent, mode: DragMode) => {
      const start = shownRef.current;
      if (event.button !== 0 || stop.current || !start) return;
      event.preventDefault();
      stopCameraTween();
      useCanvasStore.getState().bringToFront(threadId);
      const handle = event.currentTarget as HTMLElement;
      const pointerId = event.pointerId;
      try {
        handle.setPointerCapture(pointerId);
      } catch {
        return;
      }
      const zoom = useCameraStore.getState().camera.zoom || 1;
      const startX = event.clientX;
      const startY = event.clientY;
      const superseded = [start, ...(storedRef.current ? [storedRef.current] : [])];
      let latest = start;

      const onMove = (moved: PointerEvent) => {
        if (moved.pointerId !== pointerId) return;
        latest = draggedFrame(mode, start, (moved.clientX - startX) / zoom, (moved.clientY - startY) / zoom);
        setOwn({ frame: latest, superseded });
      };
      const onEnd = (ended: Event) => {
        if ((ended as PointerEvent).pointerId !== pointerId) return;
        finish();
        const rounded = roundFrame(latest);
        if (sameFrame(rounded, start)) {
          setOwn(null);
          return;
        }
        setOwn({ frame: rounded, superseded });
        void saveWindowFrame(threadId, rounded).then((view) => {
          if (!view) setOwn(null);
        });
      };
      const endGesture = beginCanvasGesture();
      const bodyStyle = document.body.style;
      const userSelect = bodyStyle.userSelect;
      bodyStyle.userSelect = "none";
      const ends = ["pointerup", "pointercancel", "lostpointercapture"];
      const finish = () => {
        stop.current = null;
        window.removeEventListener("pointermove", onMove);
        for (const type of ends) window.removeEventListener(type, onEnd);
        endGesture();
        bodyStyle.userSelect = userSelect;
        if (handle.hasPointerCapture?.(pointerId)) handle.releasePointerCapture(pointerId);
        setDragging(false);
      };
      window.addEventListener("pointermove", onMove);
      for (const type of ends) window.addEventListener(type, onEnd);
      stop.current = finish;
      setDragging(true);
      setOwn({ frame: start, superseded });
    },
    [threadId],
  );

  useEffect(() => () => stop.current?.(), []);

  return { shown, dragging, startDrag };
}

// Focus mode: one thread enlarged in a box over the blurred canvas, flown out of its window
// and back into it. The canvas and the thread map take no input while it shows; the shelf
// and the top bar stay usable.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

import { animateFromRect, animateOpacity, animateToRect } from "../motion/animations";
import { effects, motionPreset, prefersReducedMotion } from "../motion/presets";
import { useCanvasStore } from "../state/canvasStore";
import { findByData } from "../state/findByData";
import { finishLeave, useFocusStore } from "../state/focusStore";
import type { ThreadNode } from "../state/threadNode";
import { ThreadView } from "../thread/ThreadView";
import { useEscapeToLeave } from "./useEscapeToLeave";
import { useTopOffset } from "./useTopOffset";

const BOX_GAP = 12;
const FOCUS_MARGIN = 24;
const SHELF_WIDTH = 320;

export function FocusOverlay() {
  const threadId = useCanvasStore((state) => state.focusedThread);
  const shown = useCanvasStore((state) => threadId !== null && state.view !== null && threadId in state.view.data.threads);
  if (!shown || threadId === null) return null;
  return createPortal(<FocusedThread key={threadId} threadId={threadId} />, document.body);
}

function rectOf(element: Element) {
  const { left, top, width, height } = element.getBoundingClientRect();
  return { left, top, width, height };
}

// Wheel turns over the overlay scroll only the message list and text areas, never the page or
// the camera behind.
function keepWheelInside(event: WheelEvent): void {
  const target = event.target as Element | null;
  if (!target?.closest(".focus-scroll, textarea")) event.preventDefault();
}

function FocusedThread({ threadId }: { threadId: string }) {
  const thread = useCanvasStore((state) => state.view!.data.threads[threadId]);
  const ui = useCanvasStore((state) => state.view!.data.manifest.ui[threadId]);
  const railOpen = useCanvasStore((state) => state.railOpen);
  const mapOpen = useCanvasStore((state) => state.mapOpen);
  const entry = useFocusStore.getState().entry;
  const top = useTopOffset(entry?.threadId === threadId ? entry.top : 0);
  const [leaving, setLeaving] = useState(false);
  const leavingRef = useRef(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const backdropRef = useRef<HTMLDivElement>(null);

  const leave = () => {
    if (leavingRef.current) return;
    leavingRef.current = true;
    setLeaving(true);
    const box = boxRef.current;
    const backdrop = backdropRef.current;
    if (!box || !backdrop) return finishLeave(threadId);
    const preset = motionPreset("unfocus", prefersReducedMotion());
    const placeholder = findByData("data-focus-placeholder", threadId);
    const flight = placeholder
      ? animateToRect(box, rectOf(box), rectOf(placeholder), preset)
      : animateOpacity(box, [1, 0], preset.duration, preset.easing);
    const fade = animateOpacity(backdrop, [1, 0], preset.duration, preset.easing);
    void Promise.all([flight, fade]).then(() => finishLeave(threadId));
  };

  useEscapeToLeave(threadId, leave);

  // The canvas is inert for as long as the box shows and is not leaving.
  useEffect(() => {
    const canvas = document.querySelector<HTMLElement>("main.canvas");
    if (!canvas || leaving) return;
    canvas.inert = true;
    return () => {
      canvas.inert = false;
    };
  }, [leaving]);

  useEffect(() => {
    const map = document.querySelector<HTMLElement>("aside.thread-map");
    if (!map || leaving || !mapOpen) return;
    map.inert = true;
    return () => {
      map.inert = false;
    };
  }, [leaving, mapOpen]);

  useEffect(() => {
    const parts = [boxRef.current, backdropRef.current];
    for (const part of parts) part?.addEventListener("wheel", keepWheelInside, { passive: false });
    return () => {
      for (const part of parts) part?.removeEventListener("wheel", keepWheelInside);
    };
  }, []);

  // The flight in starts from the window's rectangle measured when the user entered.
  useLayoutEffect(() => {
    const box = boxRef.current!;
    const backdrop = backdropRef.current!;
    if (!box.contains(document.activeElement)) box.focus({ preventScroll: true });
    const motionReduced = prefersReducedMotion();
    const stop = new AbortController();
    const to = rectOf(box);
    const recorded = useFocusStore.getState().entry;
    const from = recorded?.threadId === threadId && recorded.rect ? recorded.rect : to;
    void animateFromRect(box, from, to, motionPreset("focus", motionReduced), stop.signal);
    void animateOpacity(
      backdrop,
      [0, 1],
      motionReduced ? 120 : effects.focusBackdrop.duration,
      motionReduced ? "linear" : "ease-out",
      stop.signal,
    );
    return () => stop.abort();
  }, [threadId]);

  const node: ThreadNode = { thread, depth: 0, color: ui?.color ?? "#999999", group: ui?.group ?? null };
  const modifiers = `${railOpen ? " shelf-open" : ""}${leaving ? " leaving" : ""}`;
  return (
    <>
      <div
        ref={backdropRef}
        className={`focus-backdrop${modifiers}`}
        data-focus-backdrop=""
        style={{ top }}
        onClick={leave}
      />
      <div
        ref={boxRef}
        className={`focus-box${modifiers}`}
        data-drop-thread={threadId}
        role="dialog"
        aria-label={thread.name}
        tabIndex={-1}
        style={{
          top: top + BOX_GAP,
          left: FOCUS_MARGIN,
          bottom: FOCUS_MARGIN,
          right: railOpen ? SHELF_WIDTH + FOCUS_MARGIN : FOCUS_MARGIN,
        }}
      >
        <ThreadView node={node} inFocus onFocusToggle={leave} />
      </div>
    </>
  );
}

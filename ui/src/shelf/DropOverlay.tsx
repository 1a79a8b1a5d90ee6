// What a drag over the canvas screen would do: the outlined target, the hint over the empty
// canvas, the label of a dragged shelf item and the seed choice after a drop. It also takes
// in the files dragged from the desktop for as long as the canvas screen shows.
import { useEffect, useLayoutEffect, useRef } from "react";

import { nativeBridge } from "../bridge/nativeBridge";
import { useReducedMotion } from "../motion/useReducedMotion";
import { useCanvasStore } from "../state/canvasStore";
import { findByData } from "../state/findByData";
import { dismissSeed, pickSeed } from "./dropActions";
import { useDropStore, type Hover, type SeedChoice } from "./dropStore";
import { createNativeDropHandler } from "./nativeDrops";
import { useRailGhostStore } from "./railGhostStore";

const SEED_WIDTH = 260;
const SEED_HEIGHT = 96;
const SEED_INSET = 8;

export function DropOverlay() {
  const hover = useDropStore((state) => state.hover);
  const choice = useDropStore((state) => state.choice);
  const reduced = useReducedMotion();
  useNativeFileDrops();
  useDropTargetOutline(hover);
  return (
    <>
      {hover.kind === "canvas" && (
        <div className={reduced ? "drop-hint reduced" : "drop-hint"} role="status">
          Drop to start a thread
        </div>
      )}
      <RailGhost reduced={reduced} />
      {choice && <SeedChoicePopup choice={choice} />}
    </>
  );
}

function useNativeFileDrops(): void {
  useEffect(() => {
    const handler = createNativeDropHandler();
    let stop: (() => void) | null = null;
    let gone = false;
    void nativeBridge()
      .onDragDrop(handler.handle)
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      });
    return () => {
      gone = true;
      stop?.();
      handler.dispose();
    };
  }, []);
}

function outlinedElements(hover: Hover): HTMLElement[] {
  if (hover.kind === "rail") return [...document.querySelectorAll<HTMLElement>("[data-rail], [data-shelf-target]")];
  if (hover.kind !== "thread") return [];
  const box = findByData("data-drop-thread", hover.threadId);
  if (box) return [box];
  const stage = document.querySelector("[data-canvas-stage]") ?? document;
  return [...stage.querySelectorAll<HTMLElement>("[data-window]")].filter(
    (element) => element.getAttribute("data-window") === hover.threadId,
  );
}

function useDropTargetOutline(hover: Hover): void {
  // A drag resting on the Artifacts button opens the shelf, which is then a target too.
  const railOpen = useCanvasStore((state) => state.railOpen);
  useEffect(() => {
    const targets = outlinedElements(hover);
    for (const element of targets) element.classList.add("drop-target");
    return () => {
      for (const element of targets) element.classList.remove("drop-target");
    };
  }, [hover, railOpen]);
}

function RailGhost({ reduced }: { reduced: boolean }) {
  const ghost = useRailGhostStore();
  if (ghost.name === null) return null;
  const classes = `rail-ghost${ghost.leaving ? " leaving" : ""}${reduced ? " reduced" : ""}`;
  return (
    <div className={classes} style={{ left: ghost.x + 12, top: ghost.y + 12 }} aria-hidden="true">
      {ghost.name}
    </div>
  );
}

// Kept 8 px inside the window, whatever the drop point.
export function seedChoicePlace(at: { x: number; y: number }, width: number, height: number): { left: number; top: number } {
  return {
    left: Math.max(SEED_INSET, Math.min(at.x, width - SEED_WIDTH - SEED_INSET)),
    top: Math.max(SEED_INSET, Math.min(at.y, height - SEED_HEIGHT - SEED_INSET)),
  };
}

function SeedChoicePopup({ choice }: { choice: SeedChoice }) {
  const boxRef = useRef<HTMLDivElement>(null);
  const firstRef = useRef<HTMLButtonElement>(null);

  useLayoutEffect(() => firstRef.current?.focus(), [choice]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      void dismissSeed();
    };
    const onPress = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !boxRef.current?.contains(event.target)) void dismissSeed();
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("pointerdown", onPress, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onPress, true);
    };
  }, []);

  const place = seedChoicePlace(choice.at, window.innerWidth, window.innerHeight);
  return (
    <div ref={boxRef} className="seed-choice" role="dialog" aria-label="Start a thread" style={place}>
      <button ref={firstRef} type="button" className="seed-option" onClick={() => void pickSeed("context")}>
        New thread with this as context
      </button>
      <button type="button" className="seed-option" onClick={() => void pickSeed("workFromText")}>
        Work from the text
      </button>
    </div>
  );
}

// What a drop does: which command it sends with which target, and the seed choice a drop on
// the canvas may ask for first.
import { artifactUse, attachmentsImport } from "../commands/commands";
import type { DropMode, DropTarget, Frame } from "../records/records";
import { bringThreadIntoView } from "../state/bringThreadIntoView";
import { useCanvasStore } from "../state/canvasStore";
import { DEFAULT_H, DEFAULT_W } from "../state/layout";
import { saveAutoPlacedFrames } from "../state/placement";
import { applyImportResult } from "../state/viewActions";
import { useDropStore, type Hover, type Material, type Point } from "./dropStore";

export async function performDrop(material: Material, target: DropTarget): Promise<void> {
  const pending = "item" in material ? artifactUse(material.item, target) : attachmentsImport(material.paths, target);
  const result = await applyImportResult(pending);
  if (!result) return;
  const store = useCanvasStore.getState();
  if (result.notices.length > 0) store.setBanner(result.notices.join(" "));
  if (result.threadId) {
    bringThreadIntoView(result.threadId);
    store.requestFocus(result.threadId);
  }
}

function newThread(frame: Frame, mode: DropMode): DropTarget {
  return { kind: "newThread", frame, mode };
}

// Files that cannot go where they were dropped are kept on the shelf; a shelf item is
// already there.
function toShelf(material: Material): Promise<void> {
  return "paths" in material ? performDrop(material, { kind: "rail" }) : Promise.resolve();
}

export async function routeDrop(material: Material, hit: Hover, at: Point, ask: boolean): Promise<void> {
  switch (hit.kind) {
    case "none":
      return;
    case "rail":
      return toShelf(material);
    case "thread":
      return performDrop(material, { kind: "thread", threadId: hit.threadId });
    case "canvas": {
      if (!(await saveAutoPlacedFrames())) return toShelf(material);
      // A thread started by a drop has the size of a new root window.
      const frame = { x: hit.x, y: hit.y, w: DEFAULT_W, h: DEFAULT_H };
      if (!ask) return performDrop(material, newThread(frame, "context"));
      void dismissSeed();
      useDropStore.getState().setChoice({ at, frame, material });
    }
  }
}

export function pickSeed(mode: DropMode): Promise<void> {
  const { choice, setChoice } = useDropStore.getState();
  if (!choice) return Promise.resolve();
  setChoice(null);
  return performDrop(choice.material, newThread(choice.frame, mode));
}

export function dismissSeed(): Promise<void> {
  const { choice, setChoice } = useDropStore.getState();
  if (!choice) return Promise.resolve();
  setChoice(null);
  return toShelf(choice.material);
}

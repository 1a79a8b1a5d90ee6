// Stores the frames of windows that were only placed on the page, before an action adds a
// window or changes a window's height. False when no canvas is open or the save failed.
import { threadSetFrames } from "../../commands/commands";
import type { Frame, ThreadUi } from "../../commands/records";
import { applyView } from "../../shell/viewActions";
import { useCanvasStore } from "../../shell/canvasStore";

function hasStoredFrame(ui: ThreadUi | undefined): boolean {
  return [ui?.x, ui?.y, ui?.w, ui?.h].every((value) => typeof value === "number" && Number.isFinite(value));
}

// Threads without a stored frame stack in one column at the canvas's origin.
function placedFrame(index: number): Frame {
  return { x: 40, y: 40 + index * (520 + 24), w: 420, h: 520 };
}

export async function saveAutoPlacedFrames(): Promise<boolean> {
  const view = useCanvasStore.getState().view;
  if (!view) return false;
  const { manifest, threads } = view.data;
  const unplaced = Object.keys(threads).filter((id) => !hasStoredFrame(manifest.ui[id]));
  if (unplaced.length === 0) return true;
  const saved = await applyView(threadSetFrames(unplaced.map((threadId, index) => ({ threadId, frame: placedFrame(index) }))));
  return saved !== undefined;
}

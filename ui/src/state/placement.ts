// Frames of new windows on the open canvas, and the saving of frames the canvas has not
// stored yet: before any window is added or changes height, the windows the page placed by
// itself are pinned where they stand, so nothing jumps when the new layout is computed.
import { threadSetFrames } from "../commands/commands";
import type { Anchor, CanvasView, Frame } from "../records/records";
import { stageZoom } from "./cameraMotion";
import { useCanvasStore } from "./canvasStore";
import { findByData } from "./findByData";
import { autoPlacedFrames, branchFrameIn, compareFramesIn, FIRST_FRAME, HEADER_MID, newRootFrameIn } from "./layout";
import type { CanvasData } from "./threadTree";
import { applyView } from "./viewActions";

function openData(): CanvasData | undefined {
  return useCanvasStore.getState().view?.data;
}

export function branchFrameFor(anchor: Anchor, offset: number): Frame | null {
  const data = openData();
  return data ? branchFrameIn(data, anchor, offset) : null;
}

export function compareFramesFor(anchor: Anchor, offset: number, count: number): Frame[] {
  const data = openData();
  return data ? compareFramesIn(data, anchor, offset, count) : [];
}

export function newRootFrame(): Frame {
  const data = openData();
  return data ? newRootFrameIn(data) : FIRST_FRAME;
}

export async function saveAutoPlacedFrames(): Promise<boolean> {
  const data = openData();
  if (!data) return false;
  const frames = autoPlacedFrames(data);
  if (frames.length === 0) return true;
  return (await applyView(threadSetFrames(frames))) !== undefined;
}

// One window's new frame, with every other auto-placed frame pinned in the same call.
export function saveWindowFrame(threadId: string, frame: Frame): Promise<CanvasView | undefined> {
  const data = openData();
  const others = data ? autoPlacedFrames(data).filter((entry) => entry.threadId !== threadId) : [];
  return applyView(threadSetFrames([{ threadId, frame }, ...others]));
}

// How far below its window's top a block's middle lies, in world units.
export function blockOffsetInWindow(threadId: string, blockId: string): number {
  if (useCanvasStore.getState().focusedThread === threadId) return HEADER_MID;
  const windowElement = findByData("data-window", threadId);
  const block = windowElement
    ? [...windowElement.querySelectorAll<HTMLElement>("[data-block-id]")].find(
        (element) => element.getAttribute("data-block-id") === blockId && element.getAttribute("data-thread-id") === threadId,
      )
    : undefined;
  if (!windowElement || !block) return HEADER_MID;
  const windowRect = windowElement.getBoundingClientRect();
  const blockRect = block.getBoundingClientRect();
  if (windowRect.height === 0 || blockRect.height === 0) return HEADER_MID;
  const zoom = stageZoom(windowElement.closest("[data-canvas-stage]"));
  return (blockRect.top + blockRect.height / 2 - windowRect.top) / zoom;
}

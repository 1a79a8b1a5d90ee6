// What a block's actions send, and what they do around the command: placing new windows,
// leaving focus mode, asking for the composer's focus, bringing a failed comment back.
import { flushSync } from "react-dom";

import * as commands from "../commands/commands";
import { flyGhost, pulseElement } from "../motion/animations";
import { effects, type MotionSpec, motionPreset, prefersReducedMotion } from "../motion/presets";
import type { Anchor, MarkState } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { blockOffsetInWindow, branchFrameFor, compareFramesFor, saveAutoPlacedFrames } from "../state/placement";
import { applyView } from "../state/viewActions";
import { commentDraftKey, findBlockElement } from "./findBlock";

const SHELF_BUMP: MotionSpec = {
  duration: effects.shelfBump.duration,
  easing: "ease-out",
  keyframes: { scale: [...effects.shelfBump.scale] },
};
// Without the flight the shelf only lights up from dim.
const SHELF_FADE: MotionSpec = { duration: 120, easing: "linear", keyframes: { opacity: [0.4, 1] } };

// Unlike leaving from the map, the window does not take the keyboard back: the new thread's
// composer asks for it.
function leaveFocusAtOnce(): void {
  const store = useCanvasStore.getState();
  if (store.focusedThread !== null) store.setFocused(null);
}

// The offset is measured before focus mode ends: a focused thread's window shows a
// placeholder, so its blocks have no place on the canvas.
export async function branchFromBlock(anchor: Anchor, model: string): Promise<void> {
  const offset = blockOffsetInWindow(anchor.threadId, anchor.blockId);
  leaveFocusAtOnce();
  if (!(await saveAutoPlacedFrames())) return;
  const result = await applyView(commands.threadBranch(anchor, model, branchFrameFor(anchor, offset)));
  if (result) useCanvasStore.getState().requestFocus(result[1]);
}

// `closeDialog` runs once the threads are made. A closing dialog hands the keyboard back to the
// button that opened it, so it closes before the first new composer asks for the keyboard.
export async function compareFromBlock(anchor: Anchor, models: string[], prompt: string, closeDialog: () => void): Promise<void> {
  const offset = blockOffsetInWindow(anchor.threadId, anchor.blockId);
  if (!(await saveAutoPlacedFrames())) return;
  const frames = compareFramesFor(anchor, offset, models.length);
  const result = await applyView(commands.threadCompare(anchor, models, prompt, frames));
  if (!result) return;
  leaveFocusAtOnce();
  flushSync(closeDialog);
  if (result[1].length > 0) useCanvasStore.getState().requestFocus(result[1][0]);
}

// The editor is closed and its draft gone before this runs. A failure reads the store as it is
// when the failure arrives: a draft typed since keeps its place and the lost text follows it,
// and the editor comes back only where it would take nothing from the user.
export async function addComment(anchor: Anchor, typed: string): Promise<void> {
  if (await applyView(commands.commentAdd(anchor, typed.trim()))) return;
  const store = useCanvasStore.getState();
  const key = commentDraftKey(anchor);
  const newer = store.drafts[key];
  store.setDraft(key, newer ? `${newer}\n\n${typed}` : typed);
  const threadExists = store.view !== null && anchor.threadId in store.view.data.threads;
  if (store.commenting === null && threadExists) store.setCommenting(anchor);
}

export function deleteComment(threadId: string, commentId: string): void {
  void applyView(commands.commentDelete(threadId, commentId));
}

export function toggleMark(anchor: Anchor, kind: MarkState): void {
  void applyView(commands.markToggle(anchor, kind));
}

export function mergeInto(source: Anchor, targetThreadId: string): void {
  void applyView(commands.merge(source, targetThreadId));
}

// The command goes first; the flight is only a picture of it and never waits for it.
export function extractBlock(anchor: Anchor): void {
  void applyView(commands.shelfExtract(anchor));
  const block = findBlockElement(anchor);
  const target = document.querySelector<HTMLElement>("[data-shelf-target]");
  if (!block || !target) return;
  if (prefersReducedMotion()) {
    void pulseElement(target, SHELF_FADE);
    return;
  }
  void flyGhost(block, target, motionPreset("extract", false)).then(() => {
    if (target.isConnected) void pulseElement(target, SHELF_BUMP);
  });
}

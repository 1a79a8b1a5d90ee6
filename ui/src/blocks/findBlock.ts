// The element of a block: the first one carrying both its thread's and its own id.
import type { Anchor } from "../records/records";

export function findBlockElement(anchor: Anchor, root: ParentNode = document): HTMLElement | null {
  for (const element of root.querySelectorAll<HTMLElement>("[data-block-id][data-thread-id]")) {
    if (element.dataset.blockId === anchor.blockId && element.dataset.threadId === anchor.threadId) return element;
  }
  return null;
}

export const commentDraftKey = (anchor: Anchor) => `comment:${anchor.threadId}:${anchor.blockId}`;

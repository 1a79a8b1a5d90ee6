// Showing where a shelf block came from: the source thread is brought into view (expanded
// first when its window is collapsed) and the block flashes.
import { threadSetCollapsed } from "../commands/commands";
import { prefersReducedMotion } from "../motion/presets";
import type { Anchor } from "../records/records";
import { bringThreadIntoView } from "../state/bringThreadIntoView";
import { useCanvasStore } from "../state/canvasStore";
import { saveAutoPlacedFrames } from "../state/placement";
import { applyView } from "../state/viewActions";

export const FLASH_MS = 1500;
// An expanded window shows its blocks after a render or two; looked for this often, this long.
export const LOOK_EVERY_MS = 50;
export const LOOKS = 20;

const flashes = new WeakMap<HTMLElement, ReturnType<typeof setTimeout>>();

function findBlock({ threadId, blockId }: Anchor): HTMLElement | null {
  for (const element of document.querySelectorAll<HTMLElement>("[data-block-id]")) {
    if (element.getAttribute("data-block-id") === blockId && element.getAttribute("data-thread-id") === threadId) return element;
  }
  return null;
}

// Scrolls only the block's own message list: scrolling the canvas element would fight the
// camera.
function scrollToMiddle(block: HTMLElement): void {
  const area = block.closest<HTMLElement>("[data-window-scroll], .focus-scroll, .messages");
  if (!area) return;
  const areaBox = area.getBoundingClientRect();
  const blockBox = block.getBoundingClientRect();
  const scale = area.clientHeight > 0 && areaBox.height > 0 ? areaBox.height / area.clientHeight : 1;
  const offset = (blockBox.top - areaBox.top - (areaBox.height - blockBox.height) / 2) / scale;
  area.scrollTo?.({ top: area.scrollTop + offset, behavior: prefersReducedMotion() ? "auto" : "smooth" });
}

export function flashBlock(block: HTMLElement): void {
  scrollToMiddle(block);
  const running = flashes.get(block);
  if (running !== undefined) clearTimeout(running);
  block.classList.add("flash");
  flashes.set(
    block,
    setTimeout(() => {
      flashes.delete(block);
      block.classList.remove("flash");
    }, FLASH_MS),
  );
}

function lookForBlock(anchor: Anchor): Promise<HTMLElement | null> {
  return new Promise((resolve) => {
    let looks = 0;
    const look = () => {
      const block = findBlock(anchor);
      looks += 1;
      if (block || looks >= LOOKS) resolve(block);
      else setTimeout(look, LOOK_EVERY_MS);
    };
    setTimeout(look, LOOK_EVERY_MS);
  });
}

export async function revealShelfSource(anchor: Anchor): Promise<void> {
  const store = useCanvasStore.getState();
  if (store.focusedThread !== null && store.focusedThread !== anchor.threadId) store.setFocused(null);
  if (useCanvasStore.getState().focusedThread !== anchor.threadId) {
    bringThreadIntoView(anchor.threadId);
    store.bringToFront(anchor.threadId);
  }
  const block = findBlock(anchor);
  if (block) {
    flashBlock(block);
    return;
  }
  if (!store.view?.data.manifest.ui[anchor.threadId]?.collapsed) return;
  if (!(await saveAutoPlacedFrames())) return;
  if ((await applyView(threadSetCollapsed(anchor.threadId, false))) === undefined) return;
  const shown = await lookForBlock(anchor);
  if (shown) flashBlock(shown);
}

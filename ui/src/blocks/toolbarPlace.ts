// Where a block's toolbar stands. Over the right end of the item above, 6 px clear of the block's
// top, it hides nothing of the block it serves, and the item above shows its own toolbar once the
// pointer moves onto it. The block's list clips what passes its edges: where the list's shown
// top leaves no room (the list's first block, or a block scrolled up to that edge), the toolbar
// stands as far below the block's bottom instead, over the next item. A block with room at
// neither end shows more than the list holds: its toolbar stands inside it, at the top right of
// what shows, the one place left in sight (kept there by the styles as the list scrolls, and never
// past the block's bottom, where it would lengthen the list).
import { listAround, shownPartOf } from "./revealInList";

export type ToolbarPlace = "above" | "below" | "inside";

// The room between the toolbar and its block, as in blocks.css.
const GAP = 6;

export interface ToolbarRoom {
  // Shown room in the list above the block's top and below its bottom; negative where the block
  // passes that edge.
  above: number;
  below: number;
  // The toolbar's height with the gap.
  needed: number;
}

export function toolbarPlace({ above, below, needed }: ToolbarRoom): ToolbarPlace {
  if (above >= needed) return "above";
  if (below >= needed) return "below";
  return "inside";
}

// Measures `toolbar` against its block and the list that shows it, in the list's own units
// (rectangles on screen carry the camera's zoom).
export function measureToolbarPlace(toolbar: HTMLElement): ToolbarPlace {
  const block = toolbar.closest(".block");
  const list = block ? listAround(block) : null;
  const shown = list ? shownPartOf(list) : null;
  if (!block || !shown) return "above";
  const box = block.getBoundingClientRect();
  return toolbarPlace({
    above: (box.top - shown.top) / shown.scale,
    below: (shown.bottom - box.bottom) / shown.scale,
    needed: toolbar.offsetHeight + GAP,
  });
}

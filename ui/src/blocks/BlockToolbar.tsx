// The actions of one block, floating at its top right while the block is hovered or holds the
// keyboard focus. Alt stands for the Option key; Shift does too, for desktops whose window
// manager takes Alt-click for moving windows.
import { useLayoutEffect, useRef, useState, type MouseEvent } from "react";

import { Icon } from "../controls/Icon";
import { TipButton } from "../controls/TipButton";
import type { Anchor } from "../records/records";
import { extractBlock, toggleMark } from "./blockActions";
import { listAround } from "./revealInList";
import { measureToolbarPlace, type ToolbarPlace } from "./toolbarPlace";

export interface BlockToolbarProps {
  anchor: Anchor;
  onComment: () => void;
  onBranch: (withOption: boolean) => void;
  onMerge: () => void;
}

const withOption = (event: MouseEvent) => event.altKey || event.shiftKey;

// Placed before the first paint, and again as its list scrolls under it or its block or list
// changes size: a place measured for another layout could cover the block or lengthen the list.
function useToolbarPlace() {
  const bar = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<ToolbarPlace>("above");
  useLayoutEffect(() => {
    const toolbar = bar.current;
    const block = toolbar?.closest(".block");
    if (!toolbar || !block) return;
    const list = listAround(block);
    const measure = () => setPlace(measureToolbarPlace(toolbar));
    measure();
    const resized = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    resized?.observe(block);
    if (list) resized?.observe(list);
    list?.addEventListener("scroll", measure, { passive: true });
    return () => {
      resized?.disconnect();
      list?.removeEventListener("scroll", measure);
    };
  }, []);
  return { bar, place };
}

// The toolbar stands at its block's right edge and its tooltips hang from that end (see the styles),
// so that they open inwards and stay inside the list however narrow the window.
export function BlockToolbar({ anchor, onComment, onBranch, onMerge }: BlockToolbarProps) {
  const { bar, place } = useToolbarPlace();
  return (
    <div className="block-toolbar-rail">
      <div ref={bar} className="block-toolbar" role="toolbar" aria-label="Block actions" data-place={place}>
        <TipButton tipSide="below-end" className="block-branch" label="Branch" tip="Branch · Alt-click to compare models"
          onClick={(event) => onBranch(withOption(event))}>
          <Icon name="branch" />
          <span>Branch</span>
        </TipButton>
        <span className="toolbar-sep" aria-hidden="true" />
        <TipButton tipSide="below-end" label="Comment" onClick={onComment}>
          <Icon name="speechBubble" />
        </TipButton>
        <TipButton tipSide="below-end" className="block-confirm" label="Confirm (Alt-click to reject)" tip="Confirm · Alt-click to reject"
          onClick={(event) => toggleMark(anchor, withOption(event) ? "reject" : "confirm")}>
          <Icon name="check" />
        </TipButton>
        <TipButton tipSide="below-end" label="Extract" tip="Extract to shelf" onClick={() => extractBlock(anchor)}>
          <Icon name="extract" />
        </TipButton>
        <TipButton tipSide="below-end" label="Merge into…" onClick={onMerge}>
          <Icon name="merge" />
        </TipButton>
      </div>
    </div>
  );
}

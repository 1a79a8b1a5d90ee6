// The actions of one block, floating at its top right while the block is hovered or holds the
// keyboard focus. Alt stands for the Option key; Shift does too, for desktops whose window
// manager takes Alt-click for moving windows.
import type { MouseEvent } from "react";

import { Icon } from "../controls/Icon";
import { TipButton } from "../controls/TipButton";
import type { Anchor } from "../records/records";
import { extractBlock, toggleMark } from "./blockActions";

export interface BlockToolbarProps {
  anchor: Anchor;
  onComment: () => void;
  onBranch: (withOption: boolean) => void;
  onMerge: () => void;
}

const withOption = (event: MouseEvent) => event.altKey || event.shiftKey;

export function BlockToolbar({ anchor, onComment, onBranch, onMerge }: BlockToolbarProps) {
  return (
    <div className="block-toolbar" role="toolbar" aria-label="Block actions">
      <TipButton className="block-branch" label="Branch" tip="Branch · Alt-click to compare models"
        onClick={(event) => onBranch(withOption(event))}>
        <Icon name="branch" />
        <span>Branch</span>
      </TipButton>
      <span className="toolbar-sep" aria-hidden="true" />
      <TipButton label="Comment" onClick={onComment}>
        <Icon name="speechBubble" />
      </TipButton>
      <TipButton className="block-confirm" label="Confirm (Alt-click to reject)" tip="Confirm · Alt-click to reject"
        onClick={(event) => toggleMark(anchor, withOption(event) ? "reject" : "confirm")}>
        <Icon name="check" />
      </TipButton>
      <TipButton label="Extract" tip="Extract to shelf" onClick={() => extractBlock(anchor)}>
        <Icon name="extract" />
      </TipButton>
      <TipButton label="Merge into…" tipSide="below-end" onClick={onMerge}>
        <Icon name="merge" />
      </TipButton>
    </div>
  );
}

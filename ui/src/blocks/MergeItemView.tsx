// Context merged into a thread from another: a toggle that opens the merged turns.
import { useState } from "react";

import { FileChip } from "../controls/FileChip";
import { MarkdownView } from "../markdown/MarkdownView";
import type { MergeItem, Turn } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { documentName, showAttachmentMarkers } from "./mergeText";

function roleLabel(turn: Turn): string {
  if (turn.role === "user") return "You";
  if (turn.role === "assistant") return "Assistant";
  return turn.label;
}

function MergeTurn({ mergeId, turn, index }: { mergeId: string; turn: Turn; index: number }) {
  const attachments = useCanvasStore((state) => state.view?.data.attachments);
  const chip = turn.role === "context" && turn.attachment && turn.text === "" ? turn.attachment : null;
  return (
    <div className="merge-turn">
      <div className="role-label">{roleLabel(turn)}</div>
      {chip !== null && turn.role === "context" ? (
        <div className="chips">
          <FileChip attached={{ kind: "file", id: chip, name: documentName(turn.label) }}
            meta={attachments?.find((meta) => meta.id === chip)} />
        </div>
      ) : (
        <MarkdownView md={showAttachmentMarkers(turn.text)}
          holdPicturesKey={turn.role === "context" ? `merge:${mergeId}:${index}` : null} />
      )}
    </div>
  );
}

export function MergeItemView({ item }: { item: MergeItem }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="merge-item" data-merge-id={item.id}>
      <button type="button" className="link-button" aria-expanded={open} onClick={() => setOpen(!open)}>
        ⤶ Context merged from {item.sourceName}
      </button>
      {open && (
        <div className="merge-slice">
          {item.slice.map((turn, index) => (
            <MergeTurn key={index} mergeId={item.id} turn={turn} index={index} />
          ))}
        </div>
      )}
    </div>
  );
}

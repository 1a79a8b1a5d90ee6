// What a thread view hands its blocks: the notes' handlers and the dialogs they open. The
// dialogs belong to the view and close with it; a view branches once at a time.
import { useRef, useState, type ReactNode } from "react";

import type { Anchor, Thread } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { branchFromBlock } from "./blockActions";
import type { BlockNotesProps } from "./BlockNotes";
import { CompareDialog } from "./CompareDialog";
import { commentDraftKey } from "./findBlock";
import { MergeDialog } from "./MergeDialog";

export interface BlockActions {
  notesProps(blockId: string): BlockNotesProps;
  dialogs: ReactNode;
}

export function useBlockActions(thread: Thread): BlockActions {
  const commenting = useCanvasStore((state) => state.commenting);
  const [compareAnchor, setCompareAnchor] = useState<Anchor | null>(null);
  const [mergeSource, setMergeSource] = useState<Anchor | null>(null);
  const branching = useRef(false);

  const branch = async (anchor: Anchor) => {
    if (branching.current) return;
    branching.current = true;
    try {
      await branchFromBlock(anchor, thread.model);
    } finally {
      branching.current = false;
    }
  };

  const notesProps = (blockId: string): BlockNotesProps => {
    const anchor = { threadId: thread.id, blockId };
    return {
      thread,
      blockId,
      commenting: commenting?.threadId === thread.id && commenting.blockId === blockId,
      dialogOpen: compareAnchor?.blockId === blockId || mergeSource?.blockId === blockId,
      onComment: () => useCanvasStore.getState().setCommenting(anchor),
      onCloseComment: () => {
        const store = useCanvasStore.getState();
        store.setCommenting(null);
        store.clearDraft(commentDraftKey(anchor));
      },
      onBranch: (withOption) => (withOption ? setCompareAnchor(anchor) : void branch(anchor)),
      onMerge: () => setMergeSource(anchor),
    };
  };

  const dialogs = (
    <>
      {compareAnchor && (
        <CompareDialog anchor={compareAnchor} parentModel={thread.model} onClose={() => setCompareAnchor(null)} />
      )}
      {mergeSource && <MergeDialog source={mergeSource} onClose={() => setMergeSource(null)} />}
    </>
  );
  return { notesProps, dialogs };
}

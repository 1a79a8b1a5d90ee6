// A block's notes, inside its box: the mark badge, the toolbar while the block is in use, the
// comments and the open comment editor. What exists when the notes first show is shown as it
// is; what comes later is fresh and animates in.
import { AnimatePresence } from "motion/react";
import { useContext, useEffect, useRef } from "react";

import type { Thread } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { addComment } from "./blockActions";
import { BlockEngaged } from "./blockEngagement";
import { BlockToolbar } from "./BlockToolbar";
import { CommentCard } from "./CommentCard";
import { CommentEditor } from "./CommentEditor";
import { commentDraftKey } from "./findBlock";
import { Fold } from "./Fold";
import { MarkBadge } from "./MarkBadge";

export interface BlockNotesProps {
  thread: Thread;
  blockId: string;
  commenting: boolean;
  dialogOpen: boolean;
  onComment: () => void;
  onCloseComment: () => void;
  onBranch: (withOption: boolean) => void;
  onMerge: () => void;
}

export function BlockNotes({ thread, blockId, commenting, dialogOpen, onComment, onCloseComment, onBranch, onMerge }: BlockNotesProps) {
  const { engaged, hold } = useContext(BlockEngaged);
  // A dialog of this block's keeps its toolbar, whose button takes the focus back when it closes.
  useEffect(() => (dialogOpen ? hold() : undefined), [dialogOpen, hold]);
  const anchor = { threadId: thread.id, blockId };
  const draftKey = commentDraftKey(anchor);
  const comments = thread.notes.comments.filter((comment) => comment.blockId === blockId);
  const mark = thread.notes.marks.find((candidate) => candidate.blockId === blockId)?.state ?? null;

  // Keys shown since the first render; anything else is fresh. A key that leaves is forgotten,
  // so a confirm that comes back after a reject is stamped in again.
  const keys = new Set([...comments.map((comment) => comment.id), ...(mark ? [`mark:${mark}`] : [])]);
  const initial = useRef<Set<string> | null>(null);
  const firstRender = initial.current === null;
  initial.current ??= new Set(keys);
  for (const key of initial.current) if (!keys.has(key)) initial.current.delete(key);
  const fresh = (key: string) => !initial.current!.has(key);

  // Most of a canvas's thousands of blocks never have a note: a block renders its presences only
  // from its first note on, and keeps them, so a note that goes still folds away. Presences that
  // arrive with a fresh note let it animate in, as they would have had they been there before.
  const presences = useRef<"none" | "from-start" | "later">("none");
  if (presences.current === "none" && (mark !== null || comments.length > 0 || commenting)) {
    presences.current = firstRender ? "from-start" : "later";
  }
  const withPresences = presences.current !== "none";
  const animateFirst = presences.current === "later";

  const save = () => {
    const typed = useCanvasStore.getState().drafts[draftKey] ?? "";
    onCloseComment();
    void addComment(anchor, typed);
  };

  return (
    <>
      {withPresences && (
        <AnimatePresence initial={animateFirst}>
          {mark && <MarkBadge key={mark} state={mark} fresh={fresh(`mark:${mark}`)} />}
        </AnimatePresence>
      )}
      {engaged && <BlockToolbar anchor={anchor} onComment={onComment} onBranch={onBranch} onMerge={onMerge} />}
      {withPresences && (
        <AnimatePresence initial={animateFirst}>
          {comments.map((comment) => (
            <Fold key={comment.id} kind="comment">
              <CommentCard threadId={thread.id} comment={comment} fresh={fresh(comment.id)} />
            </Fold>
          ))}
          {commenting && (
            <Fold key="editor" kind="editor">
              <CommentEditor draftKey={draftKey} onSave={save} onCancel={onCloseComment} />
            </Fold>
          )}
        </AnimatePresence>
      )}
    </>
  );
}

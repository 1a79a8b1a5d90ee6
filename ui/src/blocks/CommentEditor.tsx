// Writing a comment on a block. The draft lives in the store, so it survives the editor
// closing (another block's editor opening) and an update restart.
import { useEffect, useRef, type KeyboardEvent } from "react";

import { useCanvasStore } from "../state/canvasStore";
import { inComposition } from "../state/inputMethod";
import { revealInList } from "./revealInList";

export interface CommentEditorProps {
  draftKey: string;
  onSave: (text: string) => void;
  onCancel: () => void;
}

export function CommentEditor({ draftKey, onSave, onCancel }: CommentEditorProps) {
  const draft = useCanvasStore((state) => state.drafts[draftKey] ?? "");
  const area = useRef<HTMLTextAreaElement>(null);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => area.current?.focus({ preventScroll: true }), []);
  // An editor opened near the list's end unfolds below what shows: the list follows its growth
  // until Cancel and Save are in view.
  useEffect(() => {
    const editor = box.current;
    const fold = editor?.parentElement;
    if (!editor || !fold || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => revealInList(editor));
    observer.observe(fold);
    return () => observer.disconnect();
  }, []);

  const trimmed = draft.trim();
  const save = () => {
    if (trimmed) onSave(trimmed);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Escape") {
      // The key ends here: focus mode and dialogs behind the editor must not act on it.
      event.stopPropagation();
      event.preventDefault();
      onCancel();
    } else if (event.key === "Enter" && !event.shiftKey && !inComposition(event.nativeEvent)) {
      event.preventDefault();
      save();
    }
  };

  return (
    <div ref={box} className="comment-editor">
      <textarea
        ref={area}
        aria-label="Comment"
        rows={2}
        placeholder="Comment… (Enter to save, Shift+Enter for a new line, Esc to cancel)"
        value={draft}
        onChange={(event) => useCanvasStore.getState().setDraft(draftKey, event.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="comment-editor-actions">
        <button type="button" aria-label="Cancel comment" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="primary" aria-label="Save comment" disabled={!trimmed} onClick={save}>
          Save
        </button>
      </div>
    </div>
  );
}

// Choosing the thread that the conversation up to a block is merged into.
import { ModalDialog } from "../controls/ModalDialog";
import type { Anchor } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { leaveFocusNow } from "../state/focusStore";
import { mergeInto } from "./blockActions";

export interface MergeDialogProps {
  source: Anchor;
  onClose: () => void;
}

export function MergeDialog({ source, onClose }: MergeDialogProps) {
  const threads = useCanvasStore((state) => state.view?.data.threads);
  const busy = useCanvasStore((state) => state.view?.busy);
  const targets = Object.values(threads ?? {}).filter((thread) => thread.id !== source.threadId);

  const choose = (targetThreadId: string) => {
    onClose();
    leaveFocusNow();
    mergeInto(source, targetThreadId);
  };

  return (
    <ModalDialog title="Merge into…" className="merge-dialog" onClose={onClose}>
      {targets.length === 0 ? (
        <p className="modal-empty">No other threads.</p>
      ) : (
        <div className="merge-targets">
          {targets.map((thread) => {
            const replying = busy?.includes(thread.id) ?? false;
            return (
              <button key={thread.id} type="button" className="merge-target" disabled={replying}
                onClick={() => choose(thread.id)}>
                {replying ? `${thread.name} (replying…)` : thread.name}
              </button>
            );
          })}
        </div>
      )}
    </ModalDialog>
  );
}

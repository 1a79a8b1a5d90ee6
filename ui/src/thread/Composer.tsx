// Where the next message is written: the draft lives in the store, so it outlives the view.
import type { KeyboardEvent } from "react";

import { FileChip } from "../controls/FileChip";
import type { Thread } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { composerKey, sendDraft, unstage } from "./threadActions";
import { composerPlaceholder, isSendKey, longContextWarning, metaOf, threadFacts } from "./threadRules";

export interface ComposerProps {
  thread: Thread;
  busy: boolean;
}

export function Composer({ thread, busy }: ComposerProps) {
  const key = composerKey(thread.id);
  const draft = useCanvasStore((state) => state.drafts[key] ?? "");
  const view = useCanvasStore((state) => state.view);
  const providers = useCanvasStore((state) => state.providers);
  if (!view) return null;
  const facts = threadFacts(thread, view, { error: undefined, doneMessage: undefined }, false);
  const tickets = view.imports.filter((ticket) => ticket.threadId === thread.id);
  const staged = thread.notes.staged ?? [];
  const warning = longContextWarning(thread.model, view.contextChars[thread.id] ?? 0, providers);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const { key: pressed, shiftKey, keyCode } = event;
    if (!isSendKey({ key: pressed, shiftKey, keyCode, isComposing: event.nativeEvent.isComposing })) return;
    event.preventDefault();
    if (busy || facts.readingFiles) return;
    void sendDraft(thread.id);
  };

  return (
    <div className="composer-box">
      {(staged.length > 0 || tickets.length > 0) && (
        <div className="chips composer-chips">
          {staged.map((item, index) => (
            <FileChip key={`staged:${index}`} attached={item} meta={item.kind === "file" ? metaOf(view, item.id) : undefined}
              onRemove={() => unstage(thread.id, index)} />
          ))}
          {tickets.map((ticket) => (
            <FileChip key={ticket.ticket} attached={{ kind: "file", id: ticket.ticket, name: ticket.name }} kind={ticket.kind} reading />
          ))}
        </div>
      )}
      {warning && <div className="composer-warning">{warning}</div>}
      <textarea
        className="composer"
        data-composer-for={thread.id}
        rows={2}
        disabled={busy}
        value={draft}
        placeholder={composerPlaceholder(thread, facts)}
        onChange={(event) => useCanvasStore.getState().setDraft(key, event.target.value)}
        onKeyDown={onKeyDown}
      />
    </div>
  );
}

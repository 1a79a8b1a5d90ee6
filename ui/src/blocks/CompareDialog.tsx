// Starting several models at once from one block, each in a window of its own.
import { useRef, useState, type KeyboardEvent } from "react";

import { ModalDialog } from "../controls/ModalDialog";
import type { Anchor } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { compareFromBlock } from "./blockActions";
import { compareCandidates, filterCandidates } from "./compareModels";

export interface CompareDialogProps {
  anchor: Anchor;
  parentModel: string;
  onClose: () => void;
}

export function CompareDialog({ anchor, parentModel, onClose }: CompareDialogProps) {
  const providers = useCanvasStore((state) => state.providers);
  const groups = compareCandidates(providers);
  const candidates = groups.flatMap((group) => group.models.map((model) => model.modelRef));
  const [selected, setSelected] = useState<ReadonlySet<string>>(() =>
    new Set(candidates.includes(parentModel) ? [parentModel] : []),
  );
  const [filter, setFilter] = useState("");
  const [prompt, setPrompt] = useState("");
  const starting = useRef(false);

  // In candidate order, whatever order they were ticked in; a tick of a model that has gone
  // from the providers meanwhile does not count.
  const models = candidates.filter((ref) => selected.has(ref));
  const canStart = models.length > 0 && prompt.trim() !== "";

  const toggle = (ref: string) => {
    const next = new Set(selected);
    if (!next.delete(ref)) next.add(ref);
    setSelected(next);
  };

  const start = async () => {
    if (!canStart || starting.current) return;
    starting.current = true;
    try {
      await compareFromBlock(anchor, models, prompt, onClose);
    } finally {
      starting.current = false;
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void start();
    }
  };

  const shown = filterCandidates(groups, filter);
  return (
    <ModalDialog title="Compare models" className="compare-dialog" onClose={onClose}>
      <div className="compare-menu" onKeyDown={onKeyDown}>
        {groups.length === 0 ? (
          <p className="modal-empty">No models are available. Add one in Models &amp; keys.</p>
        ) : (
          <>
            <input className="compare-filter" type="search" placeholder="Filter models" aria-label="Filter models"
              value={filter} onChange={(event) => setFilter(event.target.value)} />
            <div className="compare-models" role="group" aria-label="Models">
              {shown.length === 0 && <p className="modal-empty">No models match.</p>}
              {shown.map((group) => (
                <div key={group.providerId} className="compare-provider">
                  <div className="compare-provider-label">{group.label}</div>
                  {group.models.map((model) => (
                    <label key={model.modelRef} className="compare-model">
                      <input type="checkbox" checked={selected.has(model.modelRef)} onChange={() => toggle(model.modelRef)} />
                      <span>{model.label}</span>
                    </label>
                  ))}
                </div>
              ))}
            </div>
          </>
        )}
        <label className="compare-prompt">
          <span>First prompt</span>
          <textarea rows={4} value={prompt} onChange={(event) => setPrompt(event.target.value)} />
        </label>
        <div className="modal-actions">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="compare-start" disabled={!canStart} onClick={() => void start()}>
            Start ({models.length})
          </button>
        </div>
      </div>
    </ModalDialog>
  );
}

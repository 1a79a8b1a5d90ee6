// The head of a thread: grip, chevron, name, model, turns, usage, live status and focus toggle,
// and below them the collapsed window's files, the description and where the thread came from.
import type { PointerEvent as ReactPointerEvent } from "react";

import { FileChip } from "../controls/FileChip";
import { Icon } from "../controls/Icon";
import { useCanvasStore } from "../state/canvasStore";
import type { ThreadNode } from "../state/threadNode";
import { ModelSelect } from "./ModelSelect";
import { chooseModel } from "./threadActions";
import { metaOf, modelLabel, originText, threadFiles, turnsText, usageText } from "./threadRules";

const COLLAPSED_FILE_CHIPS = 3;

export interface ThreadHeaderProps {
  node: ThreadNode;
  collapsed: boolean;
  busy: boolean;
  error?: string;
  canRetry: boolean;
  onToggle: () => void;
  onStop: () => void;
  onRetry: () => void;
  focused?: boolean;
  onFocus?: () => void;
  onGripPointerDown?: (event: ReactPointerEvent) => void;
  standalone: boolean;
}

export function ThreadHeader(props: ThreadHeaderProps) {
  const { node, collapsed, busy, error, canRetry, onToggle, onStop, onRetry, focused = false, onFocus, onGripPointerDown } = props;
  const { thread } = node;
  const view = useCanvasStore((state) => state.view);
  const providers = useCanvasStore((state) => state.providers);
  if (!view) return null;
  const modelEditable = !busy && !thread.messages.some((message) => message.role === "assistant");
  const usage = usageText(thread.usage, thread.model, providers);
  const origin = originText(thread, view, props.standalone);
  const files = collapsed ? threadFiles(thread) : [];
  const turns = thread.messages.filter((message) => message.role === "user").length;

  return (
    <header className="thread-header" data-thread-header={thread.id}>
      <div className="thread-header-row">
        {onGripPointerDown && (
          <button type="button" className="link-button window-grip" aria-label="Move window" title="Move window"
            onPointerDown={onGripPointerDown}>
            <Icon name="grip" />
          </button>
        )}
        {!focused && (
          <button type="button" className="link-button chevron" aria-label={collapsed ? "Expand thread" : "Collapse thread"}
            aria-expanded={!collapsed} onClick={onToggle}>
            <span className={collapsed ? "chevron-glyph chevron-closed" : "chevron-glyph"}>
              <Icon name="chevron" />
            </span>
          </button>
        )}
        <h3>{thread.name}</h3>
        {modelEditable ? (
          <ModelSelect className="chip" ariaLabel="Model" value={thread.model} providers={providers}
            onChange={(model) => chooseModel(thread.id, model)} />
        ) : (
          <span className="chip">{modelLabel(thread.model, providers)}</span>
        )}
        <span className="chip turns-chip">{turnsText(turns)}</span>
        {usage && <span className="usage">{usage}</span>}
        <span className="thread-header-spacer" />
        <span className="status-live" role="status">
          {busy ? (
            <span className="status-pill busy">
              <span className="busy-dot" />
              Replying…
            </span>
          ) : error !== undefined ? (
            <span className="status-pill error" title={error}>
              Error
            </span>
          ) : null}
        </span>
        {collapsed && busy && (
          <button type="button" className="link-button" onClick={onStop}>
            Stop
          </button>
        )}
        {collapsed && canRetry && (
          <button type="button" className="link-button" onClick={onRetry}>
            Retry
          </button>
        )}
        {onFocus && (
          <button type="button" className="link-button focus-toggle" onClick={onFocus}
            aria-label={focused ? "Return to canvas" : "Focus thread"} title={focused ? "Return to canvas (Esc)" : "Focus thread"}>
            <Icon name={focused ? "collapse" : "expand"} />
          </button>
        )}
      </div>
      {files.length > 0 && (
        <div className="chips card-chips">
          {files.slice(0, COLLAPSED_FILE_CHIPS).map((file) => (
            <FileChip key={file.id} attached={file} meta={metaOf(view, file.id)} />
          ))}
          {files.length > COLLAPSED_FILE_CHIPS && <span className="shelf-status">+{files.length - COLLAPSED_FILE_CHIPS}</span>}
        </div>
      )}
      {thread.description !== "" && <p className="thread-description">{thread.description}</p>}
      {origin && <div className="thread-origin">{origin}</div>}
    </header>
  );
}

// One thread of the open canvas: for now only its name, until the conversation is shown.
import type { PointerEvent as ReactPointerEvent } from "react";

import type { ThreadNode } from "../canvas/threadNode";
import { useCanvasStore } from "../shell/canvasStore";

export interface ThreadViewProps {
  node: ThreadNode;
  inFocus?: boolean;
  onFocusToggle?: () => void;
  onGripPointerDown?: (event: ReactPointerEvent) => void;
  standalone?: boolean;
}

export function ThreadView({ node, onGripPointerDown }: ThreadViewProps) {
  const open = useCanvasStore((state) => state.view !== null);
  if (!open) return null;
  return (
    <div className="thread-view">
      <div className="thread-header">
        <span className="thread-grip" aria-label="Move window" onPointerDown={onGripPointerDown} />
        <span className="thread-name">{node.thread.name}</span>
      </div>
    </div>
  );
}

// The reply being written (its activity line and text so far), its Stop button and the
// thread's error line with Retry.
import { StreamingMarkdown } from "../markdown/StreamingMarkdown";
import { useCanvasStore } from "../state/canvasStore";
import { useStickToEnd } from "./stickToEnd";
import { useFrameValue } from "./useFrameValue";

export interface StreamingBubbleProps {
  threadId: string;
  activity: string | undefined;
  // The finished reply is on its way into the list: keep showing the text until it is there.
  held: boolean;
}

// The bubble follows its own thread's text, so a piece of the reply re-renders the bubble alone,
// at most once per frame, and only the text's last block is parsed again.
export function StreamingBubble({ threadId, activity, held }: StreamingBubbleProps) {
  const text = useCanvasStore((state) => state.streaming[threadId]);
  const shown = useFrameValue(text ?? "", held);
  useStickToEnd();
  return (
    <div className="message message-assistant streaming">
      {activity !== undefined && <div className="activity">{activity}</div>}
      <StreamingMarkdown text={shown} />
    </div>
  );
}

export interface ErrorLineProps {
  error: string | undefined;
  canRetry: boolean;
  onRetry: () => void;
}

export function ErrorLine({ error, canRetry, onRetry }: ErrorLineProps) {
  if (error === undefined && !canRetry) return null;
  return (
    <div className="thread-error" role={error !== undefined ? "alert" : undefined}>
      {error !== undefined && <span className="thread-error-text">{error}</span>}{" "}
      {canRetry && (
        <button type="button" className="reply-control" onClick={onRetry}>
          Retry
        </button>
      )}
    </div>
  );
}

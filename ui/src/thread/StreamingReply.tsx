// The reply being written (its activity line and text so far), its Stop button and the
// thread's error line with Retry.
import { MarkdownView } from "../markdown/MarkdownView";
import { useStickToEnd } from "./stickToEnd";
import { useFrameValue } from "./useFrameValue";

export interface StreamingBubbleProps {
  text: string | undefined;
  activity: string | undefined;
}

export function StreamingBubble({ text, activity }: StreamingBubbleProps) {
  const shown = useFrameValue(text ?? "");
  useStickToEnd();
  return (
    <div className="message message-assistant streaming">
      {activity !== undefined && <div className="activity">{activity}</div>}
      {shown !== "" && <MarkdownView md={shown} streaming />}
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
      {error ?? ""}{" "}
      {canRetry && (
        <button type="button" className="link-button" onClick={onRetry}>
          Retry
        </button>
      )}
    </div>
  );
}

// A comment under its block: waiting to go with the next message, or sent.
import type { Comment } from "../records/records";
import { deleteComment } from "./blockActions";

export interface CommentCardProps {
  threadId: string;
  comment: Comment;
  fresh: boolean;
}

export function CommentCard({ threadId, comment, fresh }: CommentCardProps) {
  return (
    <div className={fresh ? "comment comment-new" : "comment"} data-comment-id={comment.id}>
      <div className="comment-text">{comment.text}</div>
      <div className="comment-meta">
        <span>{comment.deliveredIn === null ? "sends with your next message" : "sent"}</span>
        <button type="button" className="comment-delete" aria-label="Delete comment"
          onClick={() => deleteComment(threadId, comment.id)}>
          ×
        </button>
      </div>
    </div>
  );
}

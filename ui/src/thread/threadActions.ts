// What the buttons and keys of a thread view ask of the native side; every call goes through
// applyView, so a failure shows in the banner and the view keeps what it showed.
import { attachmentUnstage, messageSend, threadSetCollapsed, threadSetModel, turnCancel, turnRetry } from "../commands/commands";
import { useCanvasStore } from "../state/canvasStore";
import { saveAutoPlacedFrames } from "../state/placement";
import { applyView } from "../state/viewActions";

export const composerKey = (threadId: string) => `composer:${threadId}`;

export function stopReply(threadId: string): void {
  void applyView(turnCancel(threadId));
}

export function retryReply(threadId: string): void {
  useCanvasStore.getState().clearError(threadId);
  void applyView(turnRetry(threadId));
}

export function chooseModel(threadId: string, model: string): void {
  void applyView(threadSetModel(threadId, model));
}

// A window that changes height first pins every auto-placed window where it stands.
export async function setCollapsed(threadId: string, collapsed: boolean): Promise<void> {
  if (!(await saveAutoPlacedFrames())) return;
  await applyView(threadSetCollapsed(threadId, collapsed));
}

export function unstage(threadId: string, index: number): void {
  void applyView(attachmentUnstage(threadId, index));
}

// Sends the thread's draft. The draft is cleared at once; when the send fails, the text comes
// back only into a still empty composer, so nothing typed meanwhile is overwritten.
export async function sendDraft(threadId: string): Promise<void> {
  const store = useCanvasStore.getState();
  const key = composerKey(threadId);
  const draft = store.drafts[key] ?? "";
  const text = draft.trim();
  if (text === "") return;
  store.clearDraft(key);
  store.clearError(threadId);
  const sent = await applyView(messageSend(threadId, text));
  if (sent !== undefined) return;
  const now = useCanvasStore.getState();
  if ((now.drafts[key] ?? "") === "") now.setDraft(key, draft);
}

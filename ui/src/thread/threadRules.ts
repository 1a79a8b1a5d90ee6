// What a thread view shows, as pure functions of the thread, the open canvas and the store:
// every render derives them afresh, so a new view or event can never leave them stale.
import type { Attached, AttachmentMeta, CanvasView, ModelInfo, ProviderStatus, Thread, TokenUsage } from "../records/records";
import { inComposition } from "../state/inputMethod";

export interface ThreadFacts {
  busy: boolean;
  replyFinished: boolean;
  collapsed: boolean;
  canRetry: boolean;
  turns: number;
  modelEditable: boolean;
  pendingNotes: number;
  readingFiles: boolean;
}

export interface ReplyMarks {
  error: string | undefined;
  doneMessage: string | undefined;
}

export function threadFacts(thread: Thread, view: CanvasView, marks: ReplyMarks, inFocus: boolean): ThreadFacts {
  const busy = view.busy.includes(thread.id);
  const messages = thread.messages;
  const last = messages.at(-1);
  const lastTwoAreAnExchange = messages.length >= 2 && messages.at(-2)?.role === "user" && last?.role === "assistant";
  const { comments, marks: blockMarks, inherited } = thread.notes;
  return {
    busy,
    replyFinished: marks.doneMessage !== undefined,
    collapsed: !inFocus && view.data.manifest.ui[thread.id]?.collapsed === true,
    canRetry: !busy && (last?.role === "user" || (marks.error !== undefined && lastTwoAreAnExchange)),
    turns: messages.filter((message) => message.role === "user").length,
    modelEditable: !busy && !messages.some((message) => message.role === "assistant"),
    pendingNotes:
      comments.filter((comment) => comment.deliveredIn === null).length +
      blockMarks.filter((mark) => mark.state !== mark.delivered).length +
      (messages.length === 0 ? inherited.length : 0),
    readingFiles: view.imports.some((ticket) => ticket.threadId === thread.id),
  };
}

export function turnsText(turns: number): string {
  return turns === 1 ? "1 turn" : `${turns} turns`;
}

const grouped = new Intl.NumberFormat("en-US");

export function costText(costUsd: number): string {
  return costUsd.toFixed(costUsd < 1 ? 4 : 2);
}

// The provider id a model reference names: the part before its first colon.
export function providerOf(modelRef: string): string {
  const colon = modelRef.indexOf(":");
  return colon < 0 ? modelRef : modelRef.slice(0, colon);
}

// Token counts and cost are shown only for providers that bill by key.
export function usageText(usage: TokenUsage | null, modelRef: string, providers: ProviderStatus[]): string | null {
  if (!usage) return null;
  const provider = providers.find((candidate) => candidate.id === providerOf(modelRef));
  if (provider?.kind !== "apiKey") return null;
  const tokens = `${grouped.format(usage.inputTokens)} in · ${grouped.format(usage.outputTokens)} out`;
  return usage.costUsd === null ? tokens : `${tokens} · $${costText(usage.costUsd)}`;
}

const EXCERPT_LIMIT = 60;

// Cut by code points, so an emoji at the cut is never split in half.
export function excerpt(md: string): string {
  const flat = md.replace(/\s+/g, " ").trim();
  const points = [...flat];
  return points.length > EXCERPT_LIMIT ? `${points.slice(0, EXCERPT_LIMIT).join("")}…` : flat;
}

export function originText(thread: Thread, view: CanvasView, standalone: boolean): string | null {
  const parent = thread.parent ? view.data.threads[thread.parent.threadId] : undefined;
  if (thread.parent && parent) {
    const blockId = thread.parent.blockId;
    const block = parent.messages.flatMap((message) => message.blocks).find((candidate) => candidate.id === blockId);
    return block ? `from ${parent.name} · "${excerpt(block.md)}"` : `from ${parent.name}`;
  }
  return standalone ? "standalone" : null;
}

export function composerPlaceholder(thread: Thread, facts: ThreadFacts): string {
  if (facts.readingFiles) return "Wait for the files to finish reading.";
  const n = facts.pendingNotes;
  if (n > 0) return `${n} ${n === 1 ? "note" : "notes"} will be sent with your next message`;
  return `Message ${thread.name}…`;
}

const DEFAULT_CONTEXT_TOKENS = 128_000;

// The first listed model with that reference, from any provider, ready or not.
export function findModel(modelRef: string, providers: ProviderStatus[]): ModelInfo | undefined {
  for (const provider of providers) {
    const model = provider.models.find((candidate) => candidate.modelRef === modelRef);
    if (model) return model;
  }
  return undefined;
}

export function longContextWarning(modelRef: string, contextChars: number, providers: ProviderStatus[]): string | null {
  const model = findModel(modelRef, providers);
  const limit = model?.contextTokens ?? DEFAULT_CONTEXT_TOKENS;
  const estimate = Math.ceil(contextChars / 4);
  if (estimate <= 0.8 * limit) return null;
  const colon = modelRef.indexOf(":");
  const name = model?.label || (colon < 0 ? modelRef : modelRef.slice(colon + 1)) || "this model";
  return `About ${Math.round(estimate / 1000)}k tokens: may be too long for ${name}`;
}

export function modelLabel(modelRef: string, providers: ProviderStatus[]): string {
  for (const provider of providers) {
    const model = provider.models.find((candidate) => candidate.modelRef === modelRef);
    if (model) return `${provider.label} · ${model.label}`;
  }
  return modelRef;
}

// The distinct files of a thread, attached ones first, in the order the notes list them.
export function threadFiles(thread: Thread): Extract<Attached, { kind: "file" }>[] {
  const items = [
    ...Object.values(thread.notes.attached ?? {}).flat(),
    ...Object.values(thread.notes.documents ?? {}),
  ];
  const seen = new Set<string>();
  const files: Extract<Attached, { kind: "file" }>[] = [];
  for (const item of items) {
    if (item.kind !== "file" || seen.has(item.id)) continue;
    seen.add(item.id);
    files.push(item);
  }
  return files;
}

export function metaOf(view: CanvasView, id: string): AttachmentMeta | undefined {
  return view.data.attachments.find((meta) => meta.id === id);
}

export interface SendKey {
  key: string;
  shiftKey: boolean;
  isComposing: boolean;
  keyCode: number;
}

export function isSendKey(event: SendKey): boolean {
  return event.key === "Enter" && !event.shiftKey && !inComposition(event);
}

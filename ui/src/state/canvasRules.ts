// How the open canvas's view and its running replies change, as pure functions of the store's
// state: commands and events complete in any order, and these rules keep the newest view and
// the streamed text that belongs to it.
import type { Anchor, CanvasView, ProviderStatus } from "../records/records";

export interface CanvasFields {
  view: CanvasView | null;
  streaming: Record<string, string>;
  activity: Record<string, string>;
  errors: Record<string, string>;
  banner: string | null;
  doneMessage: Record<string, string>;
  openEpoch: number;
  railOpen: boolean;
  focusThreadId: string | null;
  drafts: Record<string, string>;
  commenting: Anchor | null;
  focusedThread: string | null;
  providers: ProviderStatus[];
  front: string[];
  mapOpen: boolean;
  gliding: boolean;
  shownPictures: Record<string, true>;
}

export const INITIAL_CANVAS_FIELDS: CanvasFields = {
  view: null,
  streaming: {},
  activity: {},
  errors: {},
  banner: null,
  doneMessage: {},
  openEpoch: 0,
  railOpen: false,
  focusThreadId: null,
  drafts: {},
  commenting: null,
  focusedThread: null,
  providers: [],
  front: [],
  mapOpen: false,
  gliding: false,
  shownPictures: {},
};

type ReplyFields = Pick<CanvasFields, "streaming" | "activity" | "doneMessage">;

function without(map: Record<string, string>, key: string): Record<string, string> {
  if (!(key in map)) return map;
  const { [key]: _gone, ...rest } = map;
  return rest;
}

function dropReply(fields: ReplyFields, threadId: string): ReplyFields {
  return {
    streaming: without(fields.streaming, threadId),
    activity: without(fields.activity, threadId),
    doneMessage: without(fields.doneMessage, threadId),
  };
}

function holdsMessage(view: CanvasView | null, threadId: string, messageId: string): boolean {
  return view?.data.threads[threadId]?.messages.some((message) => message.id === messageId) ?? false;
}

// Steps 2 to 4 of keeping a view: finished replies whose message arrived, and replies that
// ended without one (cancelled), stop showing their streamed text.
function takeView(state: CanvasFields, view: CanvasView): Partial<CanvasFields> {
  let fields: ReplyFields = state;
  for (const [threadId, messageId] of Object.entries(state.doneMessage)) {
    if (holdsMessage(view, threadId, messageId)) fields = dropReply(fields, threadId);
  }
  const busy = new Set(view.busy);
  for (const threadId of new Set([...Object.keys(fields.streaming), ...Object.keys(fields.activity)])) {
    if (!busy.has(threadId) && !(threadId in fields.doneMessage)) fields = dropReply(fields, threadId);
  }
  return { ...fields, view };
}

export function setView(state: CanvasFields, view: CanvasView): Partial<CanvasFields> {
  if (state.view && view.revision < state.view.revision) return {};
  return takeView(state, view);
}

// Another canvas's revisions start afresh, so the held view goes before the new one is kept.
export function openCanvas(state: CanvasFields, view: CanvasView): Partial<CanvasFields> {
  return {
    ...takeView({ ...state, view: null }, view),
    openEpoch: state.openEpoch + 1,
    commenting: null,
    focusThreadId: null,
    focusedThread: null,
    front: [],
    gliding: false,
  };
}

export function appendDelta(state: CanvasFields, threadId: string, text: string): Partial<CanvasFields> {
  return {
    streaming: { ...state.streaming, [threadId]: (state.streaming[threadId] ?? "") + text },
    activity: without(state.activity, threadId),
  };
}

export function resetStream(state: CanvasFields, threadId: string): Partial<CanvasFields> {
  return { streaming: without(state.streaming, threadId) };
}

export function setActivity(state: CanvasFields, threadId: string, line: string): Partial<CanvasFields> {
  return { activity: { ...state.activity, [threadId]: line } };
}

// The streamed text stays until a view holds the stored message, unless one already does.
export function finishTurn(state: CanvasFields, threadId: string, messageId: string): Partial<CanvasFields> {
  if (!state.streaming[threadId] || holdsMessage(state.view, threadId, messageId)) {
    return dropReply(state, threadId);
  }
  return { activity: without(state.activity, threadId), doneMessage: { ...state.doneMessage, [threadId]: messageId } };
}

export function failTurn(state: CanvasFields, threadId: string, message: string): Partial<CanvasFields> {
  return { ...dropReply(state, threadId), errors: { ...state.errors, [threadId]: message } };
}

// The page's main store: the open canvas's view, its running replies, drafts and the state of
// the canvas screen. Components select single fields (or use useShallow): a selector that
// builds a new object on every call makes React re-render without end.
import { create } from "zustand";

import type { Anchor, CanvasView, ProviderStatus } from "../records/records";
import * as rules from "./canvasRules";
import { INITIAL_CANVAS_FIELDS, type CanvasFields } from "./canvasRules";

export interface CanvasActions {
  setView(view: CanvasView): void;
  openCanvas(view: CanvasView): void;
  appendDelta(threadId: string, text: string): void;
  resetStream(threadId: string): void;
  setActivity(threadId: string, line: string): void;
  finishTurn(threadId: string, messageId: string): void;
  failTurn(threadId: string, message: string): void;
  clearError(threadId: string): void;
  setBanner(text: string | null): void;
  setRailOpen(open: boolean): void;
  requestFocus(threadId: string | null): void;
  setDraft(key: string, text: string): void;
  clearDraft(key: string): void;
  setCommenting(anchor: Anchor | null): void;
  setFocused(threadId: string | null): void;
  setProviders(providers: ProviderStatus[]): void;
  bringToFront(threadId: string): void;
  setMapOpen(open: boolean): void;
  setGliding(gliding: boolean): void;
  showPicture(key: string): void;
}

export type CanvasState = CanvasFields & CanvasActions;

function withoutKey<T>(map: Record<string, T>, key: string): Record<string, T> {
  const { [key]: _gone, ...rest } = map;
  return rest;
}

export const useCanvasStore = create<CanvasState>()((set) => ({
  ...INITIAL_CANVAS_FIELDS,
  setView: (view) => set((state) => rules.setView(state, view)),
  openCanvas: (view) => set((state) => rules.openCanvas(state, view)),
  appendDelta: (threadId, text) => set((state) => rules.appendDelta(state, threadId, text)),
  resetStream: (threadId) => set((state) => rules.resetStream(state, threadId)),
  setActivity: (threadId, line) => set((state) => rules.setActivity(state, threadId, line)),
  finishTurn: (threadId, messageId) => set((state) => rules.finishTurn(state, threadId, messageId)),
  failTurn: (threadId, message) => set((state) => rules.failTurn(state, threadId, message)),
  clearError: (threadId) => set((state) => ({ errors: withoutKey(state.errors, threadId) })),
  setBanner: (banner) => set({ banner }),
  setRailOpen: (railOpen) => set({ railOpen }),
  requestFocus: (focusThreadId) => set({ focusThreadId }),
  setDraft: (key, text) => set((state) => ({ drafts: { ...state.drafts, [key]: text } })),
  clearDraft: (key) => set((state) => ({ drafts: withoutKey(state.drafts, key) })),
  setCommenting: (commenting) => set({ commenting }),
  setFocused: (focusedThread) => set({ focusedThread }),
  setProviders: (providers) => set({ providers }),
  bringToFront: (threadId) =>
    set((state) =>
      state.front.at(-1) === threadId ? {} : { front: [...state.front.filter((id) => id !== threadId), threadId] },
    ),
  setMapOpen: (mapOpen) => set({ mapOpen }),
  setGliding: (gliding) => set({ gliding }),
  showPicture: (key) => set((state) => (state.shownPictures[key] ? {} : { shownPictures: { ...state.shownPictures, [key]: true } })),
}));

// Back to a fresh page's store (tests).
export function resetCanvasStore(): void {
  useCanvasStore.setState(INITIAL_CANVAS_FIELDS);
}

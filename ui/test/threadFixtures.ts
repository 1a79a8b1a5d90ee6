// Threads, views and providers for the thread view's tests, built from a few facts.
import type { CanvasView, Message, ProviderStatus, Thread } from "../src/records/records";
import { canvasView } from "./harness";

export function message(id: string, role: Message["role"], md = `${role} ${id}`): Message {
  return { id, role, createdAt: "2026-01-01T00:00:00Z", blocks: [{ id: `${id}-b`, md, depth: 0 }] };
}

// A view with one thread "t" holding the given messages; `change` edits the thread.
export function threadView(messages: Message[] = [], change: (thread: Thread) => void = () => undefined,
  extra: Partial<CanvasView> = {}): CanvasView {
  const view = canvasView(1, { t: [] });
  const thread = view.data.threads.t;
  thread.name = "Trip";
  thread.messages = messages;
  change(thread);
  return { ...view, ...extra };
}

export function provider(id: string, change: Partial<ProviderStatus> = {}): ProviderStatus {
  return {
    id,
    label: id[0].toUpperCase() + id.slice(1),
    kind: "apiKey",
    state: "ready",
    detail: "",
    models: [{ modelRef: `${id}:m1`, label: "Model One", contextTokens: 128_000 }],
    ...change,
  };
}

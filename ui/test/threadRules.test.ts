// The values a thread view derives: facts, texts, the long-context threshold and the keys.
import { describe, expect, it } from "vitest";

import type { Thread } from "../src/records/records";
import { modelChoices } from "../src/thread/modelOptions";
import { stickToEnd } from "../src/thread/stickToEnd";
import {
  composerPlaceholder, excerpt, isSendKey, longContextWarning, modelLabel, originText, threadFacts, threadFiles,
  turnsText, usageText,
} from "../src/thread/threadRules";
import { message, provider, threadView } from "./threadFixtures";

const noMarks = { error: undefined, doneMessage: undefined };

describe("threadFacts", () => {
  const user = message("u1", "user");
  const assistant = message("a1", "assistant");
  it.each([
    ["a new thread", [], false, {}, { canRetry: false, turns: 0, modelEditable: true }],
    ["a cancelled reply", [user], false, {}, { canRetry: true, turns: 1, modelEditable: true }],
    ["a running first reply", [user], true, {}, { canRetry: false, modelEditable: false, busy: true }],
    ["a finished exchange", [user, assistant], false, {}, { canRetry: false, modelEditable: false }],
    ["a failed retry after an exchange", [user, assistant], false, { error: "boom" }, { canRetry: true }],
    ["an error after a document", [message("d", "document")], false, { error: "boom" }, { canRetry: false }],
  ])("%s", (_name, messages, busy, marks, expected) => {
    const view = threadView(messages, () => undefined, { busy: busy ? ["t"] : [] });
    expect(threadFacts(view.data.threads.t, view, { ...noMarks, ...marks }, false)).toMatchObject(expected);
  });

  it("counts undelivered comments, changed marks, and inherited notes only before the first message", () => {
    const note = { kind: "comment" as const, blockId: "b", blockText: "x", text: "y" };
    const notes = (thread: Thread) => {
      thread.notes.inherited = [note, note];
      thread.notes.comments = [
        { id: "c1", blockId: "b", text: "", createdAt: "", deliveredIn: null },
        { id: "c2", blockId: "b", text: "", createdAt: "", deliveredIn: "m" },
      ];
      thread.notes.marks = [
        { blockId: "b", state: "confirm", delivered: null },
        { blockId: "c", state: "reject", delivered: "reject" },
      ];
    };
    const fresh = threadView([], notes);
    expect(threadFacts(fresh.data.threads.t, fresh, noMarks, false).pendingNotes).toBe(4);
    const started = threadView([message("u", "user")], notes);
    expect(threadFacts(started.data.threads.t, started, noMarks, false).pendingNotes).toBe(2);
  });

  it("is collapsed only outside focus mode, and reads files while a ticket names the thread", () => {
    const view = threadView([], () => undefined, {
      imports: [{ ticket: "k", name: "a.pdf", kind: "pdf", threadId: "t" }],
    });
    view.data.manifest.ui.t = { color: "#123456", collapsed: true };
    const thread = view.data.threads.t;
    expect(threadFacts(thread, view, noMarks, false)).toMatchObject({ collapsed: true, readingFiles: true });
    expect(threadFacts(thread, view, noMarks, true).collapsed).toBe(false);
  });
});

describe("texts", () => {
  it.each([[0, "0 turns"], [1, "1 turn"], [2, "2 turns"]])("%i turns", (n, text) => expect(turnsText(n)).toBe(text));

  it.each([
    [{ inputTokens: 12345, outputTokens: 678, costUsd: null }, "12,345 in · 678 out"],
    [{ inputTokens: 1, outputTokens: 2, costUsd: 0.5 }, "1 in · 2 out · $0.5000"],
    [{ inputTokens: 1, outputTokens: 2, costUsd: 2 }, "1 in · 2 out · $2.00"],
    [{ inputTokens: 1, outputTokens: 2, costUsd: 0.99999 }, "1 in · 2 out · $1.0000"],
  ])("usage %j", (usage, text) => expect(usageText(usage, "anthropic:m1", [provider("anthropic")])).toBe(text));

  it("shows no usage for a provider that does not bill by key, or none", () => {
    const usage = { inputTokens: 1, outputTokens: 1, costUsd: 1 };
    expect(usageText(usage, "claude:m1", [provider("claude", { kind: "cli" })])).toBeNull();
    expect(usageText(usage, "ghost:m1", [])).toBeNull();
    expect(usageText(null, "anthropic:m1", [provider("anthropic")])).toBeNull();
  });

  it.each([
    ["a\n\n  b\tc ", "a b c"],
    ["x".repeat(60), "x".repeat(60)],
    ["x".repeat(61), `${"x".repeat(60)}…`],
    // 59 letters and an emoji at the cut: the emoji stays whole.
    [`${"x".repeat(59)}😀yz`, `${"x".repeat(59)}😀…`],
  ])("excerpt of %j", (md, text) => expect(excerpt(md)).toBe(text));

  it("says where a thread came from", () => {
    const view = threadView([message("p1", "assistant", "The   plan\nitself")], (thread) => {
      thread.name = "Parent";
    });
    const child = { ...view.data.threads.t, id: "c", parent: { threadId: "t", blockId: "p1-b" } };
    expect(originText(child, view, false)).toBe('from Parent · "The plan itself"');
    expect(originText({ ...child, parent: { threadId: "t", blockId: "gone" } }, view, false)).toBe("from Parent");
    expect(originText({ ...child, parent: { threadId: "gone", blockId: "x" } }, view, true)).toBe("standalone");
    expect(originText({ ...child, parent: null }, view, false)).toBeNull();
  });

  it.each([
    [{ readingFiles: true, pendingNotes: 3 }, "Wait for the files to finish reading."],
    [{ readingFiles: false, pendingNotes: 1 }, "1 note will be sent with your next message"],
    [{ readingFiles: false, pendingNotes: 2 }, "2 notes will be sent with your next message"],
    [{ readingFiles: false, pendingNotes: 0 }, "Message Trip…"],
  ])("placeholder %j", (facts, text) => {
    const view = threadView();
    const base = threadFacts(view.data.threads.t, view, noMarks, false);
    expect(composerPlaceholder(view.data.threads.t, { ...base, ...facts })).toBe(text);
  });
});

describe("longContextWarning", () => {
  const providers = [
    provider("anthropic", { state: "noKey", models: [{ modelRef: "anthropic:big", label: "Big", contextTokens: 128_000 }] }),
    provider("other", { models: [{ modelRef: "anthropic:big", label: "Other Big", contextTokens: 1000 }] }),
  ];
  it.each([
    ["anthropic:big", 409_600, null],
    ["anthropic:big", 409_601, "About 102k tokens: may be too long for Big"],
    ["anthropic:unlisted", 409_601, "About 102k tokens: may be too long for unlisted"],
    ["plain", 409_601, "About 102k tokens: may be too long for plain"],
    ["anthropic:", 409_601, "About 102k tokens: may be too long for this model"],
  ])("%s with %i characters", (model, chars, text) => expect(longContextWarning(model, chars, providers)).toBe(text));

  it("measures a model without a context size against 128,000 tokens", () => {
    const list = [provider("p", { models: [{ modelRef: "p:x", label: "X", contextTokens: null }] })];
    expect(longContextWarning("p:x", 409_600, list)).toBeNull();
    expect(longContextWarning("p:x", 409_601, list)).not.toBeNull();
  });
});

describe("the model drop-down", () => {
  it("always shows the current choice and one disabled entry for each provider that offers none", () => {
    const providers = [
      provider("anthropic"),
      provider("claude", { state: "signedOut" }),
      provider("empty", { models: [] }),
      provider("gone", { state: "error" }),
    ];
    const { leading, groups } = modelChoices("claude:m1", providers, "Automatic");
    expect(leading).toEqual([
      { value: "", label: "Automatic" },
      { value: "claude:m1", label: "Claude · Model One" },
    ]);
    expect(groups.map((group) => group.options)).toEqual([
      [{ value: "anthropic:m1", label: "Model One" }],
      [{ value: "unavailable:claude", label: "Claude — not signed in", disabled: true }],
      [{ value: "unavailable:empty", label: "Empty — no models", disabled: true }],
      [{ value: "unavailable:gone", label: "Gone — unavailable", disabled: true }],
    ]);
    expect(modelChoices("nobody:x", []).leading).toEqual([{ value: "nobody:x", label: "nobody:x" }]);
    expect(modelChoices("anthropic:m1", providers).leading).toEqual([]);
    expect(modelLabel("anthropic:m1", providers)).toBe("Anthropic · Model One");
  });
});

describe("keys and files", () => {
  it.each([
    [{ key: "Enter", shiftKey: false, isComposing: false, keyCode: 13 }, true],
    [{ key: "Enter", shiftKey: true, isComposing: false, keyCode: 13 }, false],
    [{ key: "Enter", shiftKey: false, isComposing: true, keyCode: 13 }, false],
    [{ key: "Enter", shiftKey: false, isComposing: false, keyCode: 229 }, false],
    [{ key: "a", shiftKey: false, isComposing: false, keyCode: 65 }, false],
  ])("%j sends: %s", (event, sends) => expect(isSendKey(event)).toBe(sends));

  it("lists each file once, attached ones before documents", () => {
    const view = threadView([], (thread) => {
      thread.notes.attached = {
        m1: [{ kind: "file", id: "a", name: "a.pdf" }, { kind: "block", source: { threadId: "x", blockId: "y" }, sourceName: "X", md: "" }],
        m2: [{ kind: "file", id: "b", name: "b.pdf" }, { kind: "file", id: "a", name: "a.pdf" }],
      };
      thread.notes.documents = { d1: { kind: "file", id: "c", name: "c.txt" }, d2: { kind: "file", id: "b", name: "b.pdf" } };
    });
    expect(threadFiles(view.data.threads.t).map((file) => file.id)).toEqual(["a", "b", "c"]);
  });
});

describe("stickToEnd", () => {
  const list = (scrollTop: number, clientHeight: number, scrollHeight: number) =>
    ({ scrollTop, clientHeight, scrollHeight }) as HTMLElement;
  it.each([
    ["the first render", null, list(0, 100, 500), 500],
    ["a reader 24 px from the end", 500, list(376, 100, 600), 600],
    ["a reader 25 px from the end", 500, list(375, 100, 600), 375],
    // The header grew by 60 px: the list is shorter, its content the same.
    ["a reader at the end of a list that became shorter", 500, list(400, 40, 500), 500, 100],
    ["a reader 25 px up a list that became shorter", 500, list(375, 40, 500), 375, 100],
  ])("%s", (_name, lastHeight, element, scrollTop, lastVisible?: number) => {
    const memory = { lastHeight, lastVisible };
    stickToEnd(element, memory);
    expect(element.scrollTop).toBe(scrollTop);
    expect(memory.lastHeight).toBe(element.scrollHeight);
  });
});

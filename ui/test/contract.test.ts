/// <reference types="node" />
// The records as the native code writes them (contract_write puts them in the folder named by
// RAMIFEX_CONTRACT_DIR), read into the page's types and kept by the store.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

import {
  isUsableProvider,
  type ApiKeyResult,
  type CanvasView,
  type ImportResult,
  type ProviderStatus,
  type ResumeState,
  type UpdateStatus,
} from "../src/records/records";
import { useCanvasStore } from "../src/state/canvasStore";
import { resumeAfterRestart } from "../src/state/startup";
import { useUpdateStore } from "../src/state/updateStore";
import { installFakeNative } from "./harness";

const folder = process.env.RAMIFEX_CONTRACT_DIR;
const read = <T>(name: string): T => JSON.parse(readFileSync(join(folder!, name), "utf8")) as T;

describe.skipIf(!folder)("native records", () => {
  it("a canvas view goes through setView and reads as the page's type", () => {
    const view = read<CanvasView>("canvas_view.json");
    const [rootId, branchId] = view.data.manifest.threadOrder;
    const store = useCanvasStore.getState();
    store.appendDelta(branchId, "streamed");
    store.appendDelta(rootId, "cancelled");
    store.openCanvas(view);
    const kept = useCanvasStore.getState();
    expect(kept.view).toEqual(view);
    expect(kept.streaming).toEqual({ [branchId]: "streamed" });

    const root = view.data.threads[rootId];
    const branch = view.data.threads[branchId];
    const anchorBlock = branch.parent!.blockId;
    expect(root).toMatchObject({ name: "Root", namedByUser: true, parent: null, usage: { inputTokens: 1200, costUsd: 0.0125 } });
    expect(root.messages.map((m) => m.role)).toEqual(["user", "assistant", "document"]);
    expect(root.messages[1].blocks[1]).toEqual({ id: "b_list", md: "- one", depth: 1 });
    expect(root.notes.comments.map((c) => c.deliveredIn)).toEqual(["m_user", null]);
    expect(root.notes.marks).toEqual([
      { blockId: anchorBlock, state: "confirm", delivered: null },
      { blockId: "b_list", state: null, delivered: "reject" },
    ]);
    expect(root.notes.merges[0].slice.map((t) => t.role)).toEqual(["user", "assistant", "context", "context"]);
    expect(root.notes.staged).toEqual([{ kind: "file", id: "a-0123456789abcdef", name: "notes.pdf" }]);
    expect(root.notes.attached?.m_user[0]).toMatchObject({ kind: "block", sourceName: "Root" });
    expect(root.notes.deliveries.m_user.map((n) => [n.kind, n.text])).toEqual([["comment", "Check this"], ["withdraw", null]]);

    expect(branch.parent).toEqual({ threadId: root.id, blockId: root.messages[1].blocks[0].id });
    expect(branch.notes.staged).toBeUndefined();
    expect(view.data.manifest.ui[branch.id]).toMatchObject({ collapsed: true, group: "compare-1", x: -40, y: 120, w: 420, h: 520 });
    expect(view.data.manifest.ui[root.id].x).toBeUndefined();
    expect(view.data.shelf.map((s) => [s.kind, s.source?.threadId ?? null, s.file ?? null])).toEqual([
      ["block", root.id, null],
      ["file", null, "a-0123456789abcdef"],
    ]);
    expect(view.data.attachments.map((a) => a.text)).toEqual([
      { status: "ok" },
      { status: "empty" },
      { status: "failed", reason: "the file is damaged" },
    ]);
    expect(view.imports.map((i) => i.threadId)).toEqual([branch.id, null]);
    expect(view).toMatchObject({ busy: [branch.id], revision: 7, missing: ["a-0123456789abcdef"] });
    expect(view.contextChars[branch.id]).toBe(42);
  });

  it("a drop's answer reads as the page's type, with or without a new thread", () => {
    const made = read<ImportResult>("import_result.json");
    expect(made.threadId).toBe(made.view.data.manifest.threadOrder[0]);
    expect(made.notices).toEqual([
      "Images can be sent to models in a coming update. \u201cphoto.png\u201d is in Artifacts.",
      "Ramifex can't read \u201cREADME\u201d yet.",
    ]);
    expect(made.view).toEqual(read<CanvasView>("canvas_view.json"));
    const empty = read<ImportResult>("import_result_empty.json");
    expect(empty).toMatchObject({ threadId: null, notices: [] });
    useCanvasStore.getState().openCanvas(empty.view);
    expect(useCanvasStore.getState().view).toEqual(empty.view);
  });

  it("a provider list reads as the page's type", () => {
    const list = read<ProviderStatus[]>("provider_statuses.json");
    expect(list.map((p) => [p.id, p.kind, p.state])).toEqual([
      ["claude-code", "cli", "ready"],
      ["codex", "cli", "notInstalled"],
      ["anthropic", "apiKey", "noKey"],
      ["openai", "apiKey", "error"],
      ["openrouter", "apiKey", "signedOut"],
    ]);
    expect(list[0].models).toEqual([
      { modelRef: "claude-code:opus", label: "Opus", contextTokens: 200000 },
      { modelRef: "claude-code:haiku", label: "Haiku", contextTokens: null },
    ]);
    expect(list.filter(isUsableProvider).map((p) => p.id)).toEqual(["claude-code"]);
    useCanvasStore.getState().setProviders(list);
    expect(useCanvasStore.getState().providers).toEqual(list);
  });

  it("a key's answer reads as the page's type, with the notice of an unchecked key or none", () => {
    const unchecked = read<ApiKeyResult>("api_key_result.json");
    expect(Object.keys(unchecked)).toEqual(["statuses", "notice"]);
    expect(unchecked.statuses).toEqual(read<ProviderStatus[]>("provider_statuses.json"));
    expect(unchecked.notice).toBe('Saved, but couldn\'t reach Anthropic API to check it: the request timed out "after 20 s"');
    expect(read<ApiKeyResult>("api_key_result_checked.json")).toEqual({ statuses: unchecked.statuses, notice: null });
    useCanvasStore.getState().setProviders(unchecked.statuses);
    expect(useCanvasStore.getState().providers).toEqual(unchecked.statuses);
  });

  it("each update status reads as the page's type and is kept by the update store", () => {
    const statuses = read<UpdateStatus[]>("update_statuses.json");
    expect(statuses).toEqual([
      { kind: "idle" },
      { kind: "checking", manual: true },
      { kind: "downloading", version: "0.1.3", manual: false },
      { kind: "ready", version: "0.1.3", notes: "Faster branching." },
      { kind: "upToDate", version: "0.1.2" },
      { kind: "failed", message: "Timed out checking for updates." },
    ]);
    for (const status of statuses) {
      expect(Object.keys(status)[0]).toBe("kind");
      useUpdateStore.getState().setStatus(status);
      expect(useUpdateStore.getState().status).toEqual(status);
    }
  });

  it("a saved place reopens its canvas with its drafts and comment editor", async () => {
    const resume = read<ResumeState>("resume_state.json");
    expect(Object.keys(resume)).toEqual(["forVersion", "canvasPath", "drafts", "commenting"]);
    const view = read<CanvasView>("canvas_view.json");
    const native = installFakeNative({ canvas_open: () => view });
    await resumeAfterRestart(resume);
    const kept = useCanvasStore.getState();
    expect(native.calls.map((call) => [call.cmd, call.args])).toEqual([["canvas_open", { path: resume.canvasPath }]]);
    expect(kept.view).toEqual(view);
    expect(kept.drafts).toEqual(resume.drafts);
    expect(kept.commenting).toEqual(resume.commenting);
  });
});

import { describe, expect, it } from "vitest";

import * as commands from "../src/commands/commands";
import type { Anchor, Frame } from "../src/records/records";
import { installFakeNative } from "./harness";

const anchor: Anchor = { threadId: "t_a", blockId: "b_1" };
const odd: Frame = { x: 10.5, y: -3.5, w: 420.4, h: 519.6 };
const rounded: Frame = { x: 11, y: -3, w: 420, h: 520 };

// Every wrapper with the argument object the native side receives.
const wrappers: [string, () => Promise<unknown>, Record<string, unknown>][] = [
  ["canvas_open", () => commands.canvasOpen("/c/A.ramifex"), { path: "/c/A.ramifex" }],
  ["canvas_create_untitled", () => commands.canvasCreateUntitled(), {}],
  ["canvas_folder_set", () => commands.canvasFolderSet("/c"), { path: "/c" }],
  ["canvas_rename", () => commands.canvasRename("  Ideas \n"), { name: "Ideas" }],
  ["open_request_take", () => commands.openRequestTake(), {}],
  ["thread_add_root", () => commands.threadAddRoot(), {}],
  ["thread_add_root", () => commands.threadAddRoot(null), {}],
  ["thread_add_root", () => commands.threadAddRoot(odd), { frame: rounded }],
  ["thread_branch", () => commands.threadBranch(anchor, "codex:gpt"), { anchor, model: "codex:gpt" }],
  ["thread_branch", () => commands.threadBranch(anchor, "codex:gpt", odd), { anchor, model: "codex:gpt", frame: rounded }],
  ["thread_compare", () => commands.threadCompare(anchor, ["a:x", "b:y"], "Why?"), { anchor, models: ["a:x", "b:y"], prompt: "Why?", frames: [] }],
  ["thread_compare", () => commands.threadCompare(anchor, ["a:x"], "Why?", [odd]), { anchor, models: ["a:x"], prompt: "Why?", frames: [rounded] }],
  ["thread_set_model", () => commands.threadSetModel("t_a", "a:x"), { threadId: "t_a", model: "a:x" }],
  ["thread_set_frames", () => commands.threadSetFrames([{ threadId: "t_a", frame: odd }]), { frames: [{ threadId: "t_a", frame: rounded }] }],
  ["thread_set_collapsed", () => commands.threadSetCollapsed("t_a", true), { threadId: "t_a", collapsed: true }],
  ["comment_add", () => commands.commentAdd(anchor, "Good"), { anchor, text: "Good" }],
  ["comment_delete", () => commands.commentDelete("t_a", "c_1"), { threadId: "t_a", commentId: "c_1" }],
  ["mark_toggle", () => commands.markToggle(anchor, "reject"), { anchor, kind: "reject" }],
  ["shelf_extract", () => commands.shelfExtract(anchor), { anchor }],
  ["shelf_remove", () => commands.shelfRemove("s_1"), { id: "s_1" }],
  ["merge", () => commands.merge(anchor, "t_b"), { source: anchor, targetThreadId: "t_b" }],
  ["message_send", () => commands.messageSend("t_a", "Hello"), { threadId: "t_a", text: "Hello" }],
  ["attachments_import", () => commands.attachmentsImport(["/f.pdf"], { kind: "rail" }), { paths: ["/f.pdf"], target: { kind: "rail" } }],
  ["attachments_import", () => commands.attachmentsImport(["/f.pdf"], { kind: "newThread", frame: odd, mode: "context" }), { paths: ["/f.pdf"], target: { kind: "newThread", frame: rounded, mode: "context" } }],
  ["artifact_use", () => commands.artifactUse("s_1", { kind: "thread", threadId: "t_a" }), { itemId: "s_1", target: { kind: "thread", threadId: "t_a" } }],
  ["artifact_use", () => commands.artifactUse("s_1", { kind: "newThread", mode: "workFromText" }), { itemId: "s_1", target: { kind: "newThread", mode: "workFromText" } }],
  ["attachment_unstage", () => commands.attachmentUnstage("t_a", 2), { threadId: "t_a", index: 2 }],
  ["attachment_text", () => commands.attachmentText("a-0123456789abcdef"), { id: "a-0123456789abcdef" }],
  ["attachment_open", () => commands.attachmentOpen("a-0123456789abcdef"), { id: "a-0123456789abcdef" }],
  ["attachment_reveal", () => commands.attachmentReveal("a-0123456789abcdef"), { id: "a-0123456789abcdef" }],
  ["turn_retry", () => commands.turnRetry("t_a"), { threadId: "t_a" }],
  ["turn_cancel", () => commands.turnCancel("t_a"), { threadId: "t_a" }],
  ["providers_status", () => commands.providersStatus(), {}],
  ["providers_checked", () => commands.providersChecked(), {}],
  ["providers_refresh", () => commands.providersRefresh(), {}],
  ["api_key_set", () => commands.apiKeySet("anthropic", " sk-x "), { provider: "anthropic", key: " sk-x " }],
  ["api_key_delete", () => commands.apiKeyDelete("anthropic"), { provider: "anthropic" }],
  ["provider_sign_in", () => commands.providerSignIn("codex"), { provider: "codex" }],
  ["provider_sign_in_cancel", () => commands.providerSignInCancel("codex"), { provider: "codex" }],
  ["settings_get", () => commands.settingsGet(), {}],
  ["title_model_set", () => commands.titleModelSet("anthropic:claude-haiku-5-5"), { titleModel: "anthropic:claude-haiku-5-5" }],
  ["title_model_set", () => commands.titleModelSet(null), { titleModel: null }],
  ["theme_set", () => commands.themeSet("dark"), { theme: "dark" }],
  ["view_prefs_get", () => commands.viewPrefsGet(), {}],
  ["viewport_set", () => commands.viewportSet({ x: 1, y: 2, zoom: 0.5 }), { viewport: { x: 1, y: 2, zoom: 0.5 } }],
  ["map_open_set", () => commands.mapOpenSet(true), { open: true }],
  ["update_status", () => commands.updateStatus(), {}],
  ["update_restart", () => commands.updateRestart({ "composer:t_a": "draft" }, anchor), { drafts: { "composer:t_a": "draft" }, commenting: anchor }],
  ["update_restart", () => commands.updateRestart({}, null), { drafts: {}, commenting: null }],
  ["resume_take", () => commands.resumeTake(), {}],
];

describe("command wrappers", () => {
  it.each(wrappers)("%s sends exactly its keys", async (name, wrapper, args) => {
    const native = installFakeNative({ [name]: () => "answer" });
    await expect(wrapper()).resolves.toBe("answer");
    expect(native.calls).toEqual([{ cmd: name, args }]);
  });

  it("cover every command the page calls", () => {
    expect(new Set(wrappers.map(([name]) => name)).size).toBe(42);
  });

  it("reject with the command's sentence", async () => {
    installFakeNative({ canvas_open: () => { throw "io: No such file or directory"; } });
    await expect(commands.canvasOpen("/nope")).rejects.toBe("io: No such file or directory");
  });

  it.each([
    [{ x: 10.5, y: -3.5, w: 420.4, h: 519.6 }, { x: 11, y: -3, w: 420, h: 520 }],
    [{ x: -0.5, y: 0.49, w: 1.5, h: -1.5 }, { x: 0, y: 0, w: 2, h: -1 }],
  ])("round %o to %o", (frame, expected) => {
    expect(commands.roundFrame(frame)).toEqual(expected);
  });
});

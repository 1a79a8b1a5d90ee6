// Start-up against a fake native side with latencies: what is asked in which order, the
// resume, the first-run rule, the events, and the open requests from the system.
import { describe, expect, it, vi } from "vitest";

import type { ProviderStatus, ResumeState } from "../src/records/records";
import { useCanvasStore } from "../src/state/canvasStore";
import { useSettingsDialog } from "../src/state/settingsDialogStore";
import { listenToNative, runStartup, startOnce, watchOpenRequests } from "../src/state/startup";
import { useUpdateStore } from "../src/state/updateStore";
import { deferred, later } from "./fakeNative";
import { canvasView, commandsCalled, installFakeNative, settle } from "./harness";

const state = () => useCanvasStore.getState();

function provider(id: string, kind: ProviderStatus["kind"], providerState: ProviderStatus["state"]): ProviderStatus {
  return { id, label: id, kind, state: providerState, detail: "", models: [] };
}

const resumeFor = (canvasPath: string | null): ResumeState => ({
  forVersion: "0.1.2",
  canvasPath,
  drafts: { "composer:t_a": "half a thought", "comment:t_a:b_1": "a note" },
  commenting: { threadId: "t_a", blockId: "b_1" },
});

describe("start-up", () => {
  it("asks providers_checked only after the resume has finished, whatever its latency", async () => {
    const order: string[] = [];
    const native = installFakeNative({
      settings_get: () => ({ titleModel: null, theme: "auto", canvasFolder: null }),
      providers_status: () => later(5, [provider("codex", "cli", "error")]),
      update_status: () => later(1, { kind: "upToDate", version: "0.1.2" }),
      resume_take: () => later(20, resumeFor("/c/A.ramifex")),
      canvas_open: () => {
        order.push("canvas_open");
        return later(30, canvasView(1, { t_a: [] }));
      },
      providers_checked: () => {
        order.push("providers_checked");
        return [provider("codex", "cli", "ready")];
      },
    });
    await runStartup();
    expect(order).toEqual(["canvas_open", "providers_checked"]);
    expect(commandsCalled(native).slice(0, 4).sort()).toEqual(["providers_status", "resume_take", "settings_get", "update_status"]);
    expect(state().view?.revision).toBe(1);
    expect(useUpdateStore.getState().status).toEqual({ kind: "upToDate", version: "0.1.2" });
    expect(state().providers).toEqual([provider("codex", "cli", "ready")]);
    expect(useSettingsDialog.getState().mode).toBeNull();
  });

  it("ignores every failure: no canvas, no providers, idle updates, no dialog, no banner", async () => {
    const native = installFakeNative();
    await runStartup();
    await settle(native);
    expect(commandsCalled(native).sort()).toEqual(["providers_checked", "providers_status", "resume_take", "settings_get", "update_status"]);
    expect(state()).toMatchObject({ view: null, providers: [], banner: null });
    expect(useUpdateStore.getState().status).toEqual({ kind: "idle" });
    expect(useSettingsDialog.getState().mode).toBeNull();
  });

  it.each<[string, ProviderStatus[], boolean]>([
    ["every provider in error", [provider("claude-code", "cli", "error"), provider("anthropic", "apiKey", "error")], true],
    ["only the debug provider ready", [provider("echo", "debug", "ready"), provider("anthropic", "apiKey", "noKey")], true],
    ["a key provider ready", [provider("echo", "debug", "ready"), provider("anthropic", "apiKey", "ready")], false],
  ])("first run with %s: dialog %s", async (_name, providers, opens) => {
    installFakeNative({ providers_checked: () => providers });
    await runStartup();
    expect(useSettingsDialog.getState().mode).toBe(opens ? "firstRun" : null);
  });

  it("opens the first-run dialog once; providers:changed never opens it", async () => {
    const native = installFakeNative({ providers_checked: () => [provider("codex", "cli", "signedOut")] });
    const stop = listenToNative();
    await runStartup();
    useSettingsDialog.getState().close();
    native.emit("providers:changed", [provider("codex", "cli", "error")]);
    await settle(native);
    expect(state().providers).toEqual([provider("codex", "cli", "error")]);
    expect(useSettingsDialog.getState().mode).toBeNull();
    stop();
  });

  it("runs once per page load, however often the root mounts", async () => {
    const native = installFakeNative({ resume_take: () => null });
    await Promise.all([startOnce(), startOnce()]);
    expect(commandsCalled(native).filter((cmd) => cmd === "resume_take")).toHaveLength(1);
  });
});

describe("resume after an update restart", () => {
  it("reopens the canvas with its drafts and comment editor", async () => {
    const native = installFakeNative({ resume_take: () => resumeFor("/c/A.ramifex"), canvas_open: () => canvasView(1, { t_a: [] }) });
    await runStartup();
    expect(native.calls.find((call) => call.cmd === "canvas_open")?.args).toEqual({ path: "/c/A.ramifex" });
    expect(state()).toMatchObject({
      openEpoch: 1,
      drafts: resumeFor(null).drafts,
      commenting: { threadId: "t_a", blockId: "b_1" },
    });
  });

  it.each([null, ""])("restores nothing for the canvas path %o, drafts included", async (canvasPath) => {
    const native = installFakeNative({ resume_take: () => resumeFor(canvasPath) });
    await runStartup();
    expect(commandsCalled(native)).not.toContain("canvas_open");
    expect(state()).toMatchObject({ view: null, drafts: {}, commenting: null });
  });

  it("names the canvas in the banner when it cannot reopen, and restores nothing else", async () => {
    installFakeNative({
      resume_take: () => resumeFor("/home/u/Canvases/Trip plans.ramifex"),
      canvas_open: () => {
        throw "io: No such file or directory (os error 2)";
      },
    });
    await runStartup();
    expect(state()).toMatchObject({
      banner: "Couldn't reopen Trip plans: io: No such file or directory (os error 2)",
      view: null,
      drafts: {},
      commenting: null,
    });
  });
});

describe("native events", () => {
  it("reach the store while listening, and no longer once stopped", async () => {
    const native = installFakeNative();
    const stop = listenToNative();
    await settle(native);
    native.emit("canvas:changed", canvasView(3, { t: [] }, { busy: ["t"] }));
    native.emit("turn:activity", { threadId: "t", status: "Searching" });
    native.emit("turn:delta", { threadId: "t", text: "Hi" });
    native.emit("turn:reset", { threadId: "t" });
    native.emit("turn:delta", { threadId: "t", text: "Hello" });
    native.emit("turn:done", { threadId: "t", messageId: "m_1" });
    native.emit("turn:error", { threadId: "u", message: "Overloaded." });
    native.emit("canvas:notice", "Couldn't file “a.pdf”.");
    native.emit("update:changed", { kind: "checking", manual: true });
    native.emit("canvas:focus-thread", { threadId: "t" });
    await settle(native);
    expect(state()).toMatchObject({
      streaming: { t: "Hello" },
      activity: {},
      doneMessage: { t: "m_1" },
      errors: { u: "Overloaded." },
      banner: "Couldn't file “a.pdf”.",
      focusThreadId: "t",
    });
    expect(useUpdateStore.getState().status).toEqual({ kind: "checking", manual: true });
    native.emit("canvas:rename-failed", "Couldn't rename the canvas.");
    await settle(native);
    expect(state().banner).toBe("Couldn't rename the canvas.");

    stop();
    native.emit("canvas:changed", canvasView(4));
    native.emit("canvas:notice", "later");
    await settle(native);
    expect(state().view?.revision).toBe(3);
    expect(state().banner).toBe("Couldn't rename the canvas.");
  });
});

describe("open requests", () => {
  it("picks up a request made before the page was ready", async () => {
    const native = installFakeNative({ open_request_take: () => "/c/Early.ramifex", canvas_open: () => canvasView(1) });
    const stop = watchOpenRequests();
    await vi.waitFor(() => expect(state().view).not.toBeNull());
    expect(native.calls.find((c) => c.cmd === "canvas_open")?.args).toEqual({ path: "/c/Early.ramifex" });
    stop();
  });

  it("runs the takes of two quick requests one after the other; the second, finding nothing, opens nothing", async () => {
    const pending = ["/c/A.ramifex"];
    let running = 0;
    let overlapped = false;
    const native = installFakeNative({
      open_request_take: async () => {
        running += 1;
        overlapped ||= running > 1;
        await later(10, null);
        running -= 1;
        return pending.shift() ?? null;
      },
      canvas_open: () => later(10, canvasView(1)),
    });
    const stop = watchOpenRequests();
    await vi.waitFor(() => expect(commandsCalled(native)).toContain("open_request_take"));
    native.emit("canvas:open-request", "/c/A.ramifex");
    native.emit("canvas:open-request", "/c/A.ramifex");
    await vi.waitFor(() => expect(commandsCalled(native).filter((c) => c === "open_request_take")).toHaveLength(3));
    await settle(native);
    await later(40, null);
    expect(overlapped).toBe(false);
    expect(commandsCalled(native).filter((c) => c !== "open_request_take")).toEqual(["canvas_open"]);
    stop();
  });

  it("shows a failed take and goes on with later requests", async () => {
    let fail = true;
    const native = installFakeNative({
      open_request_take: () => {
        if (fail) throw "take failed";
        return "/c/B.ramifex";
      },
      canvas_open: () => canvasView(1, {}, { name: "B" }),
    });
    const stop = watchOpenRequests();
    await vi.waitFor(() => expect(state().banner).toBe("take failed"));
    fail = false;
    native.emit("canvas:open-request", "/c/B.ramifex");
    await vi.waitFor(() => expect(state().view?.name).toBe("B"));
    stop();
  });

  it("once stopped, neither takes nor opens", async () => {
    const take = deferred<string>();
    const native = installFakeNative({ open_request_take: () => take.promise, canvas_open: () => canvasView(1) });
    const stop = watchOpenRequests();
    await vi.waitFor(() => expect(commandsCalled(native)).toEqual(["open_request_take"]));
    stop();
    take.resolve("/c/A.ramifex");
    native.emit("canvas:open-request", "/c/B.ramifex");
    await settle(native);
    expect(commandsCalled(native)).toEqual(["open_request_take"]);
    expect(state().view).toBeNull();
  });
});

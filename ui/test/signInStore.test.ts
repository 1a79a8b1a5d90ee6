// Sign-ins: one at a time per provider, the page's address taken only from its own sign-in's
// event, and the listener gone however the sign-in ends.
import { afterEach, describe, expect, it } from "vitest";

import { nativeBridge, setNativeBridge } from "../src/bridge/nativeBridge";
import type { ProviderStatus } from "../src/records/records";
import { IDLE_SIGN_IN, useSignInStore } from "../src/settings/signInStore";
import { useCanvasStore } from "../src/state/canvasStore";
import { deferred, type FakeNative } from "./fakeNative";
import { commandsCalled, installFakeNative, settle } from "./harness";
import { provider } from "./providers";

const entry = (id: string) => useSignInStore.getState().byProvider[id] ?? IDLE_SIGN_IN;

// The fake native side with a count of the "signin:url" listeners the page holds.
function withListenerCount(handlers: Parameters<typeof installFakeNative>[0]) {
  const native = installFakeNative(handlers);
  const bridge = nativeBridge();
  const counted = { native, listening: 0 };
  setNativeBridge({
    ...bridge,
    listen: async (event, handler) => {
      const stop = await bridge.listen(event, handler);
      if (event !== "signin:url") return stop;
      counted.listening += 1;
      return () => {
        counted.listening -= 1;
        stop();
      };
    },
  });
  return counted;
}

async function running(native: FakeNative, id: string) {
  await settle(native);
  expect(entry(id).running).toBe(true);
}

afterEach(() => setNativeBridge(undefined));

describe("signInStore", () => {
  it("keeps the address of its own provider's page and stores the providers it ends with", async () => {
    const answer = deferred<ProviderStatus[]>();
    const counted = withListenerCount({ provider_sign_in: () => answer.promise });
    const started = useSignInStore.getState().startSignIn("claude-code");
    await running(counted.native, "claude-code");
    expect(counted.listening).toBe(1);
    counted.native.emit("signin:url", { provider: "codex", url: "https://other.example/" });
    await settle(counted.native);
    expect(entry("claude-code").url).toBeNull();
    counted.native.emit("signin:url", { provider: "claude-code", url: "https://claude.example/login" });
    await settle(counted.native);
    expect(entry("claude-code")).toEqual({ running: true, url: "https://claude.example/login", error: null });

    // A second start while it runs is ignored.
    await useSignInStore.getState().startSignIn("claude-code");
    expect(commandsCalled(counted.native).filter((cmd) => cmd === "provider_sign_in")).toHaveLength(1);

    answer.resolve([provider("claude-code", "ready")]);
    await started;
    expect(entry("claude-code")).toEqual(IDLE_SIGN_IN);
    expect(useCanvasStore.getState().providers.map((status) => status.state)).toEqual(["ready"]);
    expect(counted.listening).toBe(0);
  });

  it("keeps the failure, and a cancel ends the sign-in through its own command's answer", async () => {
    const answer = deferred<ProviderStatus[]>();
    const counted = withListenerCount({
      provider_sign_in: () => answer.promise,
      provider_sign_in_cancel: () => {
        answer.reject("Sign-in didn't finish (cancelled). Try again.");
        return null;
      },
    });
    const started = useSignInStore.getState().startSignIn("codex");
    await running(counted.native, "codex");
    await useSignInStore.getState().cancelSignIn("codex");
    await started;
    expect(entry("codex")).toEqual({ running: false, url: null, error: "Sign-in didn't finish (cancelled). Try again." });
    expect(counted.listening).toBe(0);
    expect(counted.native.calls.filter((call) => call.cmd === "provider_sign_in_cancel").map((call) => call.args)).toEqual([{ provider: "codex" }]);

    useSignInStore.getState().clearSignInError("codex");
    expect(entry("codex").error).toBeNull();
    // A new start clears an old failure.
    counted.native.handlers.provider_sign_in = () => [provider("codex", "ready")];
    useSignInStore.setState({ byProvider: { codex: { ...IDLE_SIGN_IN, error: "old" } } });
    const again = useSignInStore.getState().startSignIn("codex");
    expect(entry("codex").error).toBeNull();
    await again;
    expect(entry("codex")).toEqual(IDLE_SIGN_IN);
  });

  it("shows a failed cancel as the entry's error and goes on without the address when listening fails", async () => {
    const answer = deferred<ProviderStatus[]>();
    const native = installFakeNative({
      provider_sign_in: () => answer.promise,
      provider_sign_in_cancel: () => {
        throw "Nothing to cancel.";
      },
    });
    const bridge = nativeBridge();
    setNativeBridge({ ...bridge, listen: () => Promise.reject(new Error("no events")) });
    const started = useSignInStore.getState().startSignIn("claude-code");
    await running(native, "claude-code");
    await useSignInStore.getState().cancelSignIn("claude-code");
    expect(entry("claude-code")).toEqual({ running: true, url: null, error: "Nothing to cancel." });
    answer.resolve([provider("claude-code", "ready")]);
    await started;
    expect(entry("claude-code")).toEqual({ running: false, url: null, error: "Nothing to cancel." });
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";

import { connectTopFrame, createBridge, type BridgeConnection, type DragDropEvent } from "../src/bridge/nativeBridge";
import { deferred, fakeNative, type FakeNative } from "./fakeNative";

let native: FakeNative;
afterEach(() => native.close());

describe("NativeBridge", () => {
  it("resolves a command with its result and rejects an unknown one with the sentence", async () => {
    native = fakeNative({ settings_get: () => ({ theme: "auto" }) });
    const bridge = createBridge(native.connection());
    await expect(bridge.invoke("settings_get")).resolves.toEqual({ theme: "auto" });
    await expect(bridge.invoke("x", { a: 1 })).rejects.toBe("Command x not found");
    expect(native.calls).toEqual([
      { cmd: "settings_get", args: {} },
      { cmd: "x", args: { a: 1 } },
    ]);
  });

  it("calls made before the port arrives go out once it does", async () => {
    native = fakeNative({ ping: () => "pong" });
    let connect!: (connection: BridgeConnection) => void;
    const bridge = createBridge(new Promise((resolve) => (connect = resolve)));
    const reply = bridge.invoke("ping");
    connect({ port: native.port, platform: { automation: false } });
    await expect(reply).resolves.toBe("pong");
  });

  it("an event emitted before a reply reaches its listener first", async () => {
    const order: string[] = [];
    native = fakeNative({
      message_send: (_args, n) => {
        n.emit("turn:delta", { threadId: "t", text: "a" });
        return "view";
      },
    });
    const bridge = createBridge(native.connection());
    await bridge.listen("turn:delta", () => order.push("event"));
    await bridge.invoke("message_send").then(() => order.push("reply"));
    expect(order).toEqual(["event", "reply"]);
  });

  it("stops delivering an event once its listener is removed", async () => {
    native = fakeNative({ sync: () => null });
    const bridge = createBridge(native.connection());
    const seen = vi.fn();
    const stop = await bridge.listen("canvas:notice", seen);
    native.emit("canvas:notice", "first");
    await bridge.invoke("sync");
    stop();
    native.emit("canvas:notice", "second");
    await bridge.invoke("sync");
    expect(seen.mock.calls).toEqual([["first"]]);
  });

  it("takes a batch in order; a listener that throws and an unknown call's reply cost none of the rest", async () => {
    native = fakeNative({ sync: () => null });
    const bridge = createBridge(native.connection());
    const seen: unknown[] = [];
    await bridge.listen("canvas:notice", (payload) => {
      if (payload === "bad") throw new Error("listener failed");
      seen.push(payload);
    });
    await bridge.invoke("sync");
    vi.useFakeTimers();
    try {
      native.deliver([
        JSON.stringify({ event: "canvas:notice", payload: "bad" }),
        [99, JSON.stringify({ id: 99, ok: true, value: 1 })],
        JSON.stringify({ event: "canvas:notice", payload: "after" }),
      ]);
      await bridge.invoke("sync");
      expect(seen).toEqual(["after"]);
      expect(() => vi.runOnlyPendingTimers()).toThrow("listener failed");
    } finally {
      vi.useRealTimers();
    }
  });

  it("fills each null of a batch with the next text handed over beside the port, a reply to no call's too", async () => {
    const answer = deferred<unknown>();
    native = fakeNative({ sync: () => null, canvas_open: () => answer.promise });
    const carried: string[] = [];
    const bridge = createBridge(Promise.resolve({ port: native.port, platform: { automation: false }, carried }));
    const seen: unknown[] = [];
    await bridge.listen("canvas:changed", (payload) => seen.push(payload));
    const opened = bridge.invoke("canvas_open");
    await bridge.invoke("sync");
    carried.push(
      JSON.stringify({ event: "canvas:changed", payload: { revision: 2 } }),
      JSON.stringify({ id: 9, ok: true, value: "no one's" }),
      JSON.stringify({ id: 1, ok: true, value: { revision: 3 } }),
    );
    native.deliver([null, [9, null], JSON.stringify({ event: "canvas:changed", payload: { revision: 4 } }), [1, null]]);
    await expect(opened).resolves.toEqual({ revision: 3 });
    expect(seen).toEqual([{ revision: 2 }, { revision: 4 }]);
    expect(carried).toEqual([]);
  });

  it("keeps the texts handed over by its own nonce's events, in order", async () => {
    const listeners = new Map<string, ((event: unknown) => void)[]>();
    const fire = (type: string, event: unknown) => listeners.get(type)?.forEach((listener) => listener(event));
    let nonce = "";
    const win = {
      location: { origin: "ramifex://app" },
      addEventListener: (type: string, listener: (event: unknown) => void) =>
        listeners.set(type, [...(listeners.get(type) ?? []), listener]),
      removeEventListener: () => undefined,
      postMessage: (data: { nonce: string }) => {
        nonce = data.nonce;
        const port = new MessageChannel().port1;
        fire("message", { source: win, data: { ramifexBridge: "port", nonce, platform: {} }, ports: [port] });
      },
    };
    const connection = await connectTopFrame(win as unknown as Window);
    fire(`ramifex-text:${nonce}`, new CustomEvent("ramifex-text", { detail: "first" }));
    fire("ramifex-text:another", new CustomEvent("ramifex-text", { detail: "another port's" }));
    fire(`ramifex-text:${nonce}`, new CustomEvent("ramifex-text", { detail: 7 }));
    fire(`ramifex-text:${nonce}`, new CustomEvent("ramifex-text", { detail: "second" }));
    expect(connection.carried).toEqual(["first", "second"]);
    (connection.port as unknown as MessagePort).close();
  });

  it("reaches the shell's operations under their own names", async () => {
    native = fakeNative({
      "shell:documents_dir": () => "/home/u/Documents",
      "shell:set_theme": () => null,
      "shell:open_dialog": () => "/home/u/c.ramifex",
      "shell:open_url": () => null,
    });
    const bridge = createBridge(native.connection());
    await expect(bridge.documentDir()).resolves.toBe("/home/u/Documents");
    await bridge.setWindowTheme(null);
    await expect(bridge.openDialog({ directory: true, title: "Pick" })).resolves.toBe("/home/u/c.ramifex");
    await bridge.openUrl("https://example.com");
    expect(native.calls.map((c) => c.args)).toEqual([
      {},
      { theme: null },
      { directory: true, title: "Pick" },
      { url: "https://example.com" },
    ]);
  });

  it("turns the native drag events into one stream", async () => {
    native = fakeNative({ sync: () => null });
    const bridge = createBridge(native.connection());
    const events: DragDropEvent[] = [];
    const stop = await bridge.onDragDrop((event) => events.push(event));
    native.emit("drag:enter", { paths: ["/a"], position: { x: 2, y: 4 } });
    native.emit("drag:over", { position: { x: 3, y: 5 } });
    native.emit("drag:leave", null);
    native.emit("drag:drop", { paths: ["/a"], position: { x: 6, y: 8 } });
    await bridge.invoke("sync");
    stop();
    native.emit("drag:leave", null);
    await bridge.invoke("sync");
    expect(events).toEqual([
      { type: "enter", paths: ["/a"], position: { x: 2, y: 4 } },
      { type: "over", position: { x: 3, y: 5 } },
      { type: "leave" },
      { type: "drop", paths: ["/a"], position: { x: 6, y: 8 } },
    ]);
  });

  // A window that answers the connect request as the transport does, with `platform` in the hand-over.
  function answeringWindow(platform: unknown) {
    const listeners: ((event: MessageEvent) => void)[] = [];
    const win = {
      location: { origin: "ramifex://app" },
      addEventListener: (_type: string, listener: (event: MessageEvent) => void) => listeners.push(listener),
      removeEventListener: () => undefined,
      postMessage: (data: { nonce: string }) => {
        const port = new MessageChannel().port1;
        const event = { source: win, data: { ramifexBridge: "port", nonce: data.nonce, platform }, ports: [port] };
        listeners.forEach((listener) => listener(event as unknown as MessageEvent));
      },
    };
    return win as unknown as Window;
  }

  it.each<[unknown, boolean, boolean, boolean]>([
    [{ automation: true }, true, false, false],
    [{ automation: false, picturesEnabled: true, picturesHeld: true }, false, true, true],
    [{ automation: "yes", picturesEnabled: 1, picturesHeld: "true" }, false, false, false],
    [undefined, false, false, false],
  ])("reads the platform record %o of the port's hand-over", async (platform, automation, picturesEnabled, picturesHeld) => {
    const connection = await connectTopFrame(answeringWindow(platform));
    expect(connection.platform).toEqual({ automation, picturesEnabled, picturesHeld });
    (connection.port as unknown as MessagePort).close();
  });
});

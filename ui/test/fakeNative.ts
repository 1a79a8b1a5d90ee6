// A stand-in for the native side of the bridge: answers calls from a table of handlers
// (anything else: "Command {} not found") and emits events, over a real message port.
import type { BridgePort } from "../src/bridge/nativeBridge";

export type Handler = (args: Record<string, unknown>, native: FakeNative) => unknown;

export interface FakeNative {
  port: BridgePort;
  calls: { cmd: string; args: Record<string, unknown> }[];
  emit(event: string, payload: unknown): void;
  close(): void;
}

export function fakeNative(handlers: Record<string, Handler> = {}): FakeNative {
  const channel = new MessageChannel();
  const native: FakeNative = {
    port: channel.port1 as unknown as BridgePort,
    calls: [],
    emit: (event, payload) => channel.port2.postMessage({ event, payload }),
    close: () => {
      channel.port1.close();
      channel.port2.close();
    },
  };
  channel.port2.onmessage = (message: MessageEvent) => {
    const { id, cmd, args } = message.data as { id: number; cmd: string; args: Record<string, unknown> };
    native.calls.push({ cmd, args });
    const handler = handlers[cmd];
    if (!handler) {
      channel.port2.postMessage({ id, ok: false, error: `Command ${cmd} not found` });
      return;
    }
    try {
      channel.port2.postMessage({ id, ok: true, value: handler(args, native) ?? null });
    } catch (error) {
      channel.port2.postMessage({ id, ok: false, error: String(error) });
    }
  };
  return native;
}

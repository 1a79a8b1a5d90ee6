// A stand-in for the native side of the bridge, over a real message port: answers calls from
// a table of handlers (anything else: "Command {} not found"), records every call and emits
// events. A handler answers with its value, fails by throwing (the sentence is the thrown
// value's text), and takes its time by returning a promise: `later` answers after a delay,
// `deferred` when the test says, so answers can complete in any order.
import type { BridgeConnection, BridgePort, Delivery, Platform } from "../src/bridge/nativeBridge";

export type Handler = (args: Record<string, unknown>, native: FakeNative) => unknown;

export interface FakeNative {
  port: BridgePort;
  connection(platform?: Platform): Promise<BridgeConnection>;
  calls: { cmd: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  emit(event: string, payload: unknown): void;
  // Posts deliveries as one batch, as the transport does with what one drain took.
  deliver(batch: Delivery[]): void;
  close(): void;
}

export function fakeNative(handlers: Record<string, Handler> = {}): FakeNative {
  const channel = new MessageChannel();
  const native: FakeNative = {
    port: channel.port1 as unknown as BridgePort,
    connection: (platform = { automation: false }) => Promise.resolve({ port: native.port, platform }),
    calls: [],
    handlers,
    emit: (event, payload) => native.deliver([JSON.stringify({ event, payload })]),
    deliver: (batch) => channel.port2.postMessage(batch),
    close: () => {
      channel.port1.close();
      channel.port2.close();
    },
  };
  const answer = (id: number, reply: object) => native.deliver([[id, JSON.stringify({ id, ...reply })]]);
  channel.port2.onmessage = (message: MessageEvent) => {
    const { id, cmd, args } = message.data as { id: number; cmd: string; args: Record<string, unknown> };
    native.calls.push({ cmd, args });
    const handler = native.handlers[cmd];
    if (!handler) {
      answer(id, { ok: false, error: `Command ${cmd} not found` });
      return;
    }
    new Promise((resolve) => resolve(handler(args, native))).then(
      (value) => answer(id, { ok: true, value: value ?? null }),
      (error) => answer(id, { ok: false, error: String(error) }),
    );
  };
  return native;
}

// An answer after `ms` milliseconds; a thrown value after the delay when `fail` is set.
export function later<T>(ms: number, value: T, fail = false): Promise<T> {
  return new Promise((resolve, reject) => setTimeout(() => (fail ? reject(value) : resolve(value)), ms));
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  // A test may reject before the fake has taken the answer up (it arrives over a message port);
  // whoever awaits the promise still sees the rejection, which is then not an unhandled one.
  promise.catch(() => {});
  return { promise, resolve, reject };
}

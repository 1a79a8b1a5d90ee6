// The page's only way to the native side: named commands, named events and the shell's own
// operations (Documents folder, window theme, open dialog, opening a link, file drags, the
// copy of the page's drafts that the shell keeps).
// The transport is a message port that the top frame's document asks the native side for;
// it comes with a record of the platform the page runs on.

import type { Anchor } from "../records/records";

export type Unlisten = () => void;

export type Theme = "light" | "dark" | null;

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
  canCreateDirectories?: boolean;
}

export interface Position {
  x: number;
  y: number;
}

// Native file drags; positions are physical pixels (divide by the device pixel ratio).
export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: Position }
  | { type: "over"; position: Position }
  | { type: "drop"; paths: string[]; position: Position }
  | { type: "leave" };

// What the native side tells the page about itself when it hands over the port.
export interface Platform {
  // Started for a test driver ("--automation"): the page offers its test aids.
  automation: boolean;
  // The shell serves pictures from a scheme of their own, which keeps them off the network.
  picturesEnabled?: boolean;
  // A picture froze the page once this run: pictures wait until the user shows them.
  picturesHeld?: boolean;
}

export interface NativeBridge {
  // Resolves with the command's result; rejects with its error sentence.
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  documentDir(): Promise<string>;
  setWindowTheme(theme: Theme): Promise<void>;
  // The chosen path, or null when the user cancels.
  openDialog(options: OpenDialogOptions): Promise<string | null>;
  // Only http, https, mailto and tel links open; anything else is refused.
  openUrl(url: string): Promise<void>;
  onDragDrop(handler: (event: DragDropEvent) => void): Promise<Unlisten>;
  platform(): Promise<Platform>;
  // Hands the shell the unsent drafts and the open comment editor, which it keeps in memory so
  // that a page it has to load afresh comes back with them.
  mirrorPlace(drafts: Record<string, string>, commenting: Anchor | null): Promise<void>;
}

// What a port carries from the native side: batches of deliveries in the order they were made,
// each an event's JSON text, or a call's id with its reply's JSON text. A text is parsed once,
// here, however large the canvas view it holds. A large text is null in its batch: it was
// handed over just before, outside the port, and waits among the connection's carried texts.
export type Delivery = string | null | [id: number, reply: string | null];

type Reply = { ok: true; value: unknown } | { ok: false; error: string };

interface NativeEvent {
  event: string;
  payload: unknown;
}

// A listener that throws must not cost the deliveries after it in the same batch.
function reportLater(error: unknown): void {
  setTimeout(() => {
    throw error;
  });
}

export interface BridgePort {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

export interface BridgeConnection {
  port: BridgePort;
  platform: Platform;
  // The large texts handed over for the batches to come, oldest first; each fills a null.
  carried?: string[];
}

const DRAG_EVENTS = {
  "drag:enter": "enter",
  "drag:over": "over",
  "drag:drop": "drop",
  "drag:leave": "leave",
} as const;

export function createBridge(connected: Promise<BridgeConnection>): NativeBridge {
  const connection = connected.then(({ port }) => port);
  const pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: string) => void }>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextId = 1;

  void connected.then(({ port, carried = [] }) => {
    const textOf = (text: string | null) => text ?? carried.shift();
    const deliver = (delivery: Delivery) => {
      if (!Array.isArray(delivery)) {
        const text = textOf(delivery);
        if (text === undefined) return;
        const item = JSON.parse(text) as NativeEvent;
        for (const handler of [...(listeners.get(item.event) ?? [])]) {
          try {
            handler(item.payload);
          } catch (error) {
            reportLater(error);
          }
        }
        return;
      }
      const [id, entry] = delivery;
      const text = textOf(entry);
      const call = pending.get(id);
      if (!call || text === undefined) return;
      pending.delete(id);
      const item = JSON.parse(text) as Reply;
      if (item.ok) call.resolve(item.value);
      else call.reject(item.error);
    };
    port.onmessage = (message) => {
      for (const delivery of message.data as Delivery[]) deliver(delivery);
    };
  });

  function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      void connection.then((port) => port.postMessage({ id, cmd: command, args }));
    });
  }

  function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    const set = listeners.get(event) ?? new Set();
    listeners.set(event, set);
    const entry = handler as (payload: unknown) => void;
    set.add(entry);
    return Promise.resolve(() => set.delete(entry));
  }

  async function onDragDrop(handler: (event: DragDropEvent) => void): Promise<Unlisten> {
    const stops = await Promise.all(
      Object.entries(DRAG_EVENTS).map(([event, type]) =>
        listen<Omit<DragDropEvent, "type"> | null>(event, (payload) =>
          handler({ ...(payload ?? {}), type } as DragDropEvent),
        ),
      ),
    );
    return () => stops.forEach((stop) => stop());
  }

  return {
    invoke,
    listen,
    documentDir: () => invoke<string>("shell:documents_dir"),
    setWindowTheme: (theme) => invoke<void>("shell:set_theme", { theme }),
    openDialog: (options) => invoke<string | null>("shell:open_dialog", { ...options }),
    openUrl: (url) => invoke<void>("shell:open_url", { url }),
    onDragDrop,
    platform: () => connected.then(({ platform }) => platform),
    mirrorPlace: (drafts, commenting) => invoke<void>("shell:mirror_place", { drafts, commenting }),
  };
}

// Asks the native side for a port: only the top frame's own window is answered. The
// transport hands large texts over as the details of events on the window named after the
// nonce, which carry the string itself where the port would copy it through another process.
export function connectTopFrame(win: Window = window): Promise<BridgeConnection> {
  const nonce = crypto.randomUUID();
  const carried: string[] = [];
  win.addEventListener(`ramifex-text:${nonce}`, (event) => {
    const text = (event as CustomEvent<unknown>).detail;
    if (typeof text === "string") carried.push(text);
  });
  return new Promise((resolve) => {
    const onMessage = (event: MessageEvent) => {
      if (event.source !== win || event.data?.ramifexBridge !== "port" || event.data.nonce !== nonce) return;
      win.removeEventListener("message", onMessage);
      const platform = event.data.platform;
      resolve({
        carried,
        port: event.ports[0],
        platform: {
          automation: platform?.automation === true,
          picturesEnabled: platform?.picturesEnabled === true,
          picturesHeld: platform?.picturesHeld === true,
        },
      });
    };
    win.addEventListener("message", onMessage);
    win.postMessage({ ramifexBridge: "connect", nonce }, win.location.origin);
  });
}

let current: NativeBridge | undefined;

// The page's bridge, connected on first use.
export function nativeBridge(): NativeBridge {
  current ??= createBridge(connectTopFrame());
  return current;
}

// Puts another bridge in place (tests use a fake one).
export function setNativeBridge(bridge: NativeBridge | undefined): void {
  current = bridge;
}

// The records that travel between the page and the native side, in their JSON form.

export interface Anchor {
  threadId: string;
  blockId: string;
}

export interface Block {
  id: string;
  md: string;
  depth: number;
}

export interface Message {
  id: string;
  role: "user" | "assistant" | "document";
  createdAt: string;
  blocks: Block[];
}

export type MarkState = "confirm" | "reject";

export interface Comment {
  id: string;
  blockId: string;
  text: string;
  createdAt: string;
  deliveredIn: string | null;
}

export interface Mark {
  blockId: string;
  state: MarkState | null;
  delivered: MarkState | null;
}

export type Turn =
  | { role: "user"; text: string }
  | { role: "assistant"; text: string }
  | { role: "context"; label: string; text: string; attachment?: string };

export interface MergeItem {
  id: string;
  source: Anchor;
  sourceName: string;
  afterMessage: string | null;
  slice: Turn[];
  createdAt: string;
}

export interface Note {
  kind: "comment" | "confirm" | "reject" | "withdraw";
  blockId: string;
  blockText: string;
  text: string | null;
}

export type Attached =
  | { kind: "file"; id: string; name: string }
  | { kind: "block"; source: Anchor; sourceName: string; md: string };

export interface ThreadNotes {
  comments: Comment[];
  marks: Mark[];
  merges: MergeItem[];
  deliveries: Record<string, Note[]>;
  inherited: Note[];
  staged?: Attached[];
  attached?: Record<string, Attached[]>;
  documents?: Record<string, Attached>;
}

export interface TokenUsage {
  inputTokens: number;
  outputTokens: number;
  costUsd: number | null;
}

export interface Thread {
  id: string;
  name: string;
  description: string;
  model: string;
  parent: Anchor | null;
  createdAt: string;
  messages: Message[];
  notes: ThreadNotes;
  usage: TokenUsage | null;
  namedByUser: boolean;
}

export interface ThreadUi {
  color: string;
  collapsed: boolean;
  group?: string;
  x?: number;
  y?: number;
  w?: number;
  h?: number;
}

export interface Manifest {
  format: number;
  name: string;
  threadOrder: string[];
  ui: Record<string, ThreadUi>;
}

export interface ShelfItem {
  id: string;
  kind: "block" | "file";
  source?: Anchor;
  file?: string;
  md: string;
  createdAt: string;
}

export type AttachmentKind = "pdf" | "docx" | "markdown" | "text" | "html" | "csv" | "image";

export interface AttachmentMeta {
  id: string;
  name: string;
  kind: AttachmentKind;
  mediaType: string;
  size: number;
  text: { status: "ok" | "empty" } | { status: "failed"; reason: string };
  textChars: number;
  addedAt: string;
}

export interface ImportTicket {
  ticket: string;
  name: string;
  kind: AttachmentKind;
  threadId: string | null;
}

// The open canvas as every command and "canvas:changed" deliver it.
export interface CanvasView {
  name: string;
  data: {
    manifest: Manifest;
    threads: Record<string, Thread>;
    shelf: ShelfItem[];
    attachments: AttachmentMeta[];
  };
  busy: string[];
  revision: number;
  imports: ImportTicket[];
  missing: string[];
  contextChars: Record<string, number>;
}

// A window's rectangle in canvas units; sent as whole numbers.
export interface Frame {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ThreadFrame {
  threadId: string;
  frame: Frame;
}

export type DropMode = "context" | "workFromText";

export type DropTarget =
  | { kind: "rail" }
  | { kind: "thread"; threadId: string }
  | { kind: "newThread"; frame?: Frame | null; mode: DropMode };

export interface ImportResult {
  view: CanvasView;
  threadId: string | null;
  notices: string[];
}

export interface ModelInfo {
  modelRef: string;
  label: string;
  contextTokens: number | null;
}

export interface ProviderStatus {
  id: string;
  label: string;
  kind: "cli" | "apiKey" | "debug";
  state: "ready" | "notInstalled" | "signedOut" | "noKey" | "error";
  detail: string;
  models: ModelInfo[];
}

export interface ApiKeyResult {
  statuses: ProviderStatus[];
  notice: string | null;
}

export type ThemeChoice = "auto" | "light" | "dark";

export interface AppSettings {
  titleModel: string | null;
  theme: ThemeChoice;
  canvasFolder: string | null;
}

export interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

export interface ViewPrefs {
  mapOpen: boolean;
  viewport: Viewport | null;
}

export type UpdateStatus =
  | { kind: "idle" }
  | { kind: "checking"; manual: boolean }
  | { kind: "downloading"; version: string; manual: boolean }
  | { kind: "ready"; version: string; notes: string | null }
  | { kind: "upToDate"; version: string }
  | { kind: "failed"; message: string };

export interface RestartRefusal {
  kind: "busy";
  count: number;
}

// What an update restart hands to the next page.
export interface ResumeState {
  forVersion: string;
  canvasPath: string | null;
  drafts: Record<string, string>;
  commenting: Anchor | null;
}

// A provider the user can work with.
export function isUsableProvider(status: ProviderStatus): boolean {
  return status.state === "ready" && status.kind !== "debug";
}

// What the shelf and the drops read from a file: its kind by extension, the kind's badge, the
// size as text and the state of its extracted text.
import type { AttachmentKind, AttachmentMeta } from "../records/records";

const KIND_BY_EXTENSION: Record<string, AttachmentKind> = {
  pdf: "pdf",
  docx: "docx",
  md: "markdown",
  markdown: "markdown",
  txt: "text",
  html: "html",
  htm: "html",
  csv: "csv",
  png: "image",
  jpg: "image",
  jpeg: "image",
  gif: "image",
  webp: "image",
};

const KIND_LABEL: Record<AttachmentKind, string> = {
  pdf: "PDF",
  docx: "Word",
  markdown: "Markdown",
  text: "Text",
  html: "HTML",
  csv: "CSV",
  image: "Image",
};

// Paths from Windows-style sources use "\" as well as "/"; a name that only starts or ends
// with a dot has no extension.
export function kindOfPath(path: string): AttachmentKind | null {
  const name = path.split(/[/\\]/).at(-1) ?? "";
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || dot === name.length - 1) return null;
  return KIND_BY_EXTENSION[name.slice(dot + 1).toLowerCase()] ?? null;
}

// Text and markdown can seed a thread either way, so dropping one on the canvas asks how.
export function isSeedKind(kind: string | null | undefined): boolean {
  return kind === "markdown" || kind === "text";
}

export function kindLabel(kind: string): string {
  return KIND_LABEL[kind as AttachmentKind] ?? kind;
}

export function sizeText(bytes: number): string {
  if (bytes < 1_000_000) return `${Math.max(1, Math.round(bytes / 1000))} KB`;
  return `${(bytes / 1_000_000).toFixed(1)} MB`;
}

export function attachmentStatus(meta: AttachmentMeta | undefined, missing: readonly string[]): string | null {
  if (!meta || missing.includes(meta.id)) return "File missing";
  if (meta.text.status === "empty") return "No text found";
  if (meta.text.status === "failed") return "Couldn't read this file";
  return null;
}

// How the shelf names its items and which of them ask how to start a thread when dropped on
// the canvas.
import type { AttachmentMeta, CanvasView, ShelfItem } from "../records/records";
import { isSeedKind } from "../state/fileKinds";

const LABEL_LENGTH = 60;

export function attachmentOf(item: ShelfItem, view: CanvasView): AttachmentMeta | undefined {
  return item.kind === "file" ? view.data.attachments.find((meta) => meta.id === item.file) : undefined;
}

export function shelfItemLabel(item: ShelfItem, view: CanvasView): string {
  if (item.kind === "file") return attachmentOf(item, view)?.name ?? "(missing file)";
  const firstLine = item.md.trim().split("\n")[0].slice(0, LABEL_LENGTH);
  return firstLine === "" ? "Block" : firstLine;
}

export function itemAsks(item: ShelfItem, view: CanvasView): boolean {
  return item.kind === "block" || isSeedKind(attachmentOf(item, view)?.kind);
}

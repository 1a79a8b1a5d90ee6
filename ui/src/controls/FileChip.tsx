// A file or block item as a small chip: its kind, its name and what became of its text.
import { motion } from "motion/react";

import type { Attached, AttachmentKind, AttachmentMeta } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { kindLabel } from "../state/fileKinds";

export function fileStatus(meta: AttachmentMeta | undefined, missing: boolean, reading: boolean): string | null {
  if (reading) return "Reading…";
  if (!meta || missing) return "File missing";
  if (meta.text.status === "empty") return "No text found";
  if (meta.text.status === "failed") return "Couldn't read this file";
  return null;
}

export interface FileChipProps {
  attached: Attached;
  meta?: AttachmentMeta;
  reading?: boolean;
  kind?: AttachmentKind;
  onRemove?: () => void;
}

export function FileChip({ attached, meta, reading = false, kind, onRemove }: FileChipProps) {
  const isFile = attached.kind === "file";
  const missing = useCanvasStore((state) => isFile && (state.view?.missing.includes(attached.id) ?? false));
  const badge = isFile ? kindLabel(meta?.kind ?? kind ?? "") : "Block";
  const name = isFile ? attached.name : attached.sourceName;
  const status = isFile ? fileStatus(meta, missing, reading) : null;
  return (
    <motion.span
      className="chip file-chip"
      data-chip={isFile ? attached.id : "block"}
      initial={{ opacity: 0, y: 4 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.15, ease: "easeOut" }}
    >
      {badge && <span className="shelf-badge">{badge}</span>}
      <span className="file-chip-name">{name}</span>
      {status && <span className="shelf-status">{status}</span>}
      {onRemove && (
        <button type="button" className="link-button" aria-label={`Remove ${name}`} onClick={onRemove}>
          ×
        </button>
      )}
    </motion.span>
  );
}

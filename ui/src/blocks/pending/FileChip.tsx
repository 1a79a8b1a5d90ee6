// Stand-in for the thread view's FileChip: the coordinator replaces its uses with
// ui/src/thread's chip when the branches meet.
import type { Attached, AttachmentMeta } from "../../commands/records";

export interface FileChipProps {
  attached: Attached;
  meta?: AttachmentMeta;
}

export function FileChip({ attached }: FileChipProps) {
  const id = attached.kind === "file" ? attached.id : "block";
  const name = attached.kind === "file" ? attached.name : attached.sourceName;
  return (
    <span className="chip file-chip" data-chip={id}>
      <span className="chip-name">{name}</span>
    </span>
  );
}

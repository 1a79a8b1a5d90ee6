// The notes area under a block (badge, toolbar, comments); empty for now.
import type { Thread } from "../commands/records";

export interface BlockNotesProps {
  thread: Thread;
  blockId: string;
  commenting: boolean;
  onComment: () => void;
  onCloseComment: () => void;
  onBranch: (withOption: boolean) => void;
  onMerge: () => void;
}

export function BlockNotes(_props: BlockNotesProps) {
  return null;
}

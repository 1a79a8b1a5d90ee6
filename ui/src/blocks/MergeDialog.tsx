// Merging a conversation up to a block into another thread; not offered yet.
import type { Anchor } from "../commands/records";

export interface MergeDialogProps {
  source: Anchor;
  onClose: () => void;
}

export function MergeDialog(_props: MergeDialogProps) {
  return null;
}

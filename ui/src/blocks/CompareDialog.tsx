// Asking several models from one block; not offered yet.
import type { Anchor } from "../commands/records";

export interface CompareDialogProps {
  anchor: Anchor;
  parentModel: string;
  onClose: () => void;
}

export function CompareDialog(_props: CompareDialogProps) {
  return null;
}

// Context merged into a thread; for now only where it came from.
import type { MergeItem } from "../commands/records";

export function MergeItemView({ item }: { item: MergeItem }) {
  return <div className="merge-item">{item.sourceName}</div>;
}

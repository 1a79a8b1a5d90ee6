// The title of a document message: which file or block it brought into the thread.
import { FileChip } from "../controls/FileChip";
import type { Attached, CanvasView } from "../records/records";
import { metaOf } from "./threadRules";

export function documentTitle(item: Attached): string {
  return item.kind === "file" ? `Document · ${item.name}` : `From ${item.sourceName}`;
}

export function DocumentHeading({ item, view }: { item: Attached | undefined; view: CanvasView }) {
  if (!item) return null;
  return (
    <div className="document-heading">
      <div className="document-title">{documentTitle(item)}</div>
      <FileChip attached={item} meta={item.kind === "file" ? metaOf(view, item.id) : undefined} />
    </div>
  );
}

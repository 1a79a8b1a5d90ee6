// The threads of the open canvas one under another, each in a window box of its own: how the
// canvas shows them until the canvas lays them out as movable windows.
import type { CanvasView } from "../commands/records";
import { ThreadView } from "./ThreadView";

const DEFAULT_COLOR = "#999999";

export function ThreadColumn({ view }: { view: CanvasView }) {
  const { manifest, threads } = view.data;
  return (
    <div className="thread-column">
      {manifest.threadOrder
        .filter((id) => id in threads)
        .map((id) => (
          <div key={id} className="thread-column-window" data-window={id}>
            <ThreadView node={{ thread: threads[id], depth: 0, color: manifest.ui[id]?.color ?? DEFAULT_COLOR, group: null }} />
          </div>
        ))}
    </div>
  );
}

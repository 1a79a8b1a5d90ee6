// One thread in tree order, as the windows, the connectors, the map and the thread view see it.
import type { Thread } from "../records/records";

export interface ThreadNode {
  thread: Thread;
  // 0 for a root.
  depth: number;
  // The window colour from the manifest, "#999999" when it has none.
  color: string;
  // The compare group from the manifest, if any.
  group: string | null;
}

// Canvas data for layout tests: threads with optional parents, blocks, stored frames and
// collapse flags, in the order given.
import type { Thread, ThreadUi } from "../../src/records/records";
import type { CanvasData } from "../../src/state/threadTree";

export interface ThreadSpec {
  id: string;
  // [parent thread id, anchor block id]
  parent?: [string, string];
  blocks?: string[];
  createdAt?: string;
  ui?: Partial<ThreadUi>;
}

export function canvasData(specs: ThreadSpec[], threadOrder: string[] = specs.map((spec) => spec.id)): CanvasData {
  const threads: Record<string, Thread> = {};
  const ui: Record<string, ThreadUi> = {};
  for (const spec of specs) {
    threads[spec.id] = {
      id: spec.id,
      name: spec.id,
      description: "",
      model: "debug:echo",
      parent: spec.parent ? { threadId: spec.parent[0], blockId: spec.parent[1] } : null,
      createdAt: spec.createdAt ?? "2026-01-01T00:00:00Z",
      messages: [{ id: `${spec.id}-m`, role: "assistant", createdAt: "2026-01-01T00:00:00Z", blocks: (spec.blocks ?? []).map((id) => ({ id, md: id, depth: 0 })) }],
      notes: { comments: [], marks: [], merges: [], deliveries: {}, inherited: [] },
      usage: null,
      namedByUser: false,
    };
    ui[spec.id] = { color: "#999999", collapsed: false, ...spec.ui };
  }
  return { manifest: { format: 2, name: "Canvas", threadOrder, ui }, threads, shelf: [], attachments: [] };
}

export const frameOf = (x: number, y: number, w = 420, h = 520) => ({ x, y, w, h });

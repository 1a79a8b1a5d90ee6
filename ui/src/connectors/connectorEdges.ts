// Which lines the canvas draws: one from each parent to each branch, and one for each merge
// from its source block to the thread that holds it.
import type { Anchor, CanvasView } from "../records/records";
import { splitTrees } from "../state/threadTree";

export const MERGE_LANES = 6;

export interface BranchEdge {
  kind: "branch";
  id: string;
  parent: string;
  child: string;
  blockId: string;
  color: string;
  lane: number;
  lanes: number;
}

export interface MergeEdge {
  kind: "merge";
  id: string;
  source: Anchor;
  target: string;
  lane: number;
}

export type Edge = BranchEdge | MergeEdge;

export interface ConnectorEdges {
  mainIds: string[];
  standaloneIds: string[][];
  edges: Edge[];
}

export function connectorEdges(data: CanvasView["data"]): ConnectorEdges {
  const { main, standalone } = splitTrees(data);
  const nodes = [...main, ...standalone.flat()];

  const children = new Map<string, typeof nodes>();
  for (const node of nodes) {
    const parent = node.thread.parent;
    if (!parent || !(parent.threadId in data.threads)) continue;
    children.set(parent.threadId, [...(children.get(parent.threadId) ?? []), node]);
  }
  const branches: Edge[] = [...children].flatMap(([parent, kids]) =>
    kids.map((node, lane) => ({
      kind: "branch" as const,
      id: node.thread.id,
      parent,
      child: node.thread.id,
      blockId: node.thread.parent!.blockId,
      color: node.color,
      lane,
      lanes: kids.length,
    })),
  );

  // Array.prototype.sort is stable, so merges made at the same moment keep their order. A merge
  // whose source thread is gone keeps its place in the count, so later lanes do not shift.
  const merges = nodes
    .flatMap((node) => node.thread.notes.merges.map((item) => ({ item, target: node.thread.id })))
    .sort((a, b) => (a.item.createdAt < b.item.createdAt ? -1 : a.item.createdAt > b.item.createdAt ? 1 : 0))
    .flatMap(({ item, target }, position): Edge[] =>
      item.source.threadId in data.threads
        ? [{ kind: "merge", id: item.id, source: item.source, target, lane: position % MERGE_LANES }]
        : [],
    );

  return {
    mainIds: main.map((node) => node.thread.id),
    standaloneIds: standalone.map((tree) => tree.map((node) => node.thread.id)),
    edges: [...branches, ...merges],
  };
}

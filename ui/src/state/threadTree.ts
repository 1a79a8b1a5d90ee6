// The order in which the canvas shows its threads: each root followed depth-first by its
// branches, a parent's branches in the order of the blocks they grew from. The windows, the
// connectors, the thread map and the thread view all follow it.
import type { CanvasView, Thread } from "../records/records";
import type { ThreadNode } from "./threadNode";

export type CanvasData = CanvasView["data"];

const DEFAULT_COLOR = "#999999";

// The manifest's order first (ids that still exist), then any thread it does not list.
function orderedIds(data: CanvasData): string[] {
  const seen = new Set<string>();
  const ids: string[] = [];
  for (const id of [...data.manifest.threadOrder, ...Object.keys(data.threads)]) {
    if (id in data.threads && !seen.has(id)) {
      seen.add(id);
      ids.push(id);
    }
  }
  return ids;
}

function blockIndex(parent: Thread, blockId: string): number {
  let index = 0;
  for (const message of parent.messages) {
    for (const block of message.blocks) {
      if (block.id === blockId) return index;
      index += 1;
    }
  }
  return Number.POSITIVE_INFINITY;
}

function byAnchorThenAge(parent: Thread) {
  return (a: Thread, b: Thread): number => {
    const ia = blockIndex(parent, a.parent!.blockId);
    const ib = blockIndex(parent, b.parent!.blockId);
    if (ia !== ib) return ia < ib ? -1 : 1;
    return a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0;
  };
}

const trees = new WeakMap<CanvasData, ThreadNode[]>();

// Computed once per view data object and shared by every caller; callers must not change it.
export function threadTree(data: CanvasData): ThreadNode[] {
  let nodes = trees.get(data);
  if (!nodes) {
    nodes = walkTree(data);
    trees.set(data, nodes);
  }
  return nodes;
}

function walkTree(data: CanvasData): ThreadNode[] {
  const ids = orderedIds(data);
  const children = new Map<string, Thread[]>();
  const roots: Thread[] = [];
  for (const id of ids) {
    const thread = data.threads[id];
    const parentId = thread.parent?.threadId;
    if (parentId !== undefined && parentId in data.threads) {
      const siblings = children.get(parentId) ?? [];
      siblings.push(thread);
      children.set(parentId, siblings);
    } else {
      roots.push(thread);
    }
  }
  for (const [parentId, siblings] of children) siblings.sort(byAnchorThenAge(data.threads[parentId]));

  const nodes: ThreadNode[] = [];
  const visited = new Set<string>();
  // An explicit stack: a deep chain of branches must not exhaust the call stack.
  const walk = (root: Thread) => {
    const stack: Array<{ thread: Thread; depth: number }> = [{ thread: root, depth: 0 }];
    while (stack.length > 0) {
      const { thread, depth } = stack.pop()!;
      if (visited.has(thread.id)) continue;
      visited.add(thread.id);
      const ui = data.manifest.ui[thread.id];
      nodes.push({ thread, depth, color: ui?.color ?? DEFAULT_COLOR, group: ui?.group ?? null });
      const kids = children.get(thread.id) ?? [];
      for (let i = kids.length - 1; i >= 0; i -= 1) stack.push({ thread: kids[i], depth: depth + 1 });
    }
  };
  for (const root of roots) walk(root);
  // Threads whose parents loop back on themselves are reached from no root.
  for (const id of ids) if (!visited.has(id)) walk(data.threads[id]);
  return nodes;
}

export interface TreeSplit {
  main: ThreadNode[];
  standalone: ThreadNode[][];
}

export function splitTrees(data: CanvasData): TreeSplit {
  const trees: ThreadNode[][] = [];
  for (const node of threadTree(data)) {
    if (node.depth === 0 || trees.length === 0) trees.push([node]);
    else trees[trees.length - 1].push(node);
  }
  if (trees.length === 0) return { main: [], standalone: [] };
  const mainIndex = Math.max(0, trees.findIndex((tree) => tree[0].thread.parent === null));
  return { main: trees[mainIndex], standalone: trees.filter((_, index) => index !== mainIndex) };
}

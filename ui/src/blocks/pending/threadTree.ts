// Stand-in for the canvas module of the same name: the coordinator replaces this file with
// ui/src/canvas/threadTree.ts (threadTree, splitTrees) when the branches meet.
import type { CanvasView, Thread } from "../../commands/records";
import type { ThreadNode } from "../../canvas/threadNode";

type CanvasData = CanvasView["data"];

function orderedIds(data: CanvasData): string[] {
  const ids = [...data.manifest.threadOrder.filter((id) => id in data.threads), ...Object.keys(data.threads)];
  return [...new Set(ids)];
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

export function threadTree(data: CanvasData): ThreadNode[] {
  const ids = orderedIds(data);
  const children = new Map<string, string[]>();
  const roots: string[] = [];
  for (const id of ids) {
    const parent = data.threads[id].parent;
    if (parent && parent.threadId in data.threads) {
      children.set(parent.threadId, [...(children.get(parent.threadId) ?? []), id]);
    } else {
      roots.push(id);
    }
  }
  const nodes: ThreadNode[] = [];
  const seen = new Set<string>();
  const walk = (id: string, depth: number) => {
    if (seen.has(id)) return;
    seen.add(id);
    const thread = data.threads[id];
    const ui = data.manifest.ui[id];
    nodes.push({ thread, depth, color: ui?.color ?? "#999999", group: ui?.group ?? null });
    const sorted = [...(children.get(id) ?? [])].sort((a, b) => {
      const byBlock = blockIndex(thread, data.threads[a].parent!.blockId) - blockIndex(thread, data.threads[b].parent!.blockId);
      if (byBlock !== 0 && !Number.isNaN(byBlock)) return byBlock;
      const ca = data.threads[a].createdAt;
      const cb = data.threads[b].createdAt;
      return ca < cb ? -1 : ca > cb ? 1 : 0;
    });
    for (const child of sorted) walk(child, depth + 1);
  };
  for (const id of roots) walk(id, 0);
  for (const id of ids) walk(id, 0);
  return nodes;
}

export function splitTrees(data: CanvasData): { main: ThreadNode[]; standalone: ThreadNode[][] } {
  const trees: ThreadNode[][] = [];
  for (const node of threadTree(data)) {
    if (node.depth === 0) trees.push([node]);
    else trees.at(-1)!.push(node);
  }
  if (trees.length === 0) return { main: [], standalone: [] };
  const mainIndex = Math.max(0, trees.findIndex((tree) => tree[0].thread.parent === null));
  return { main: trees[mainIndex], standalone: trees.filter((_tree, index) => index !== mainIndex) };
}

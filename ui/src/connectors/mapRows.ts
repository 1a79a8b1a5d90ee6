// The thread map as rows and the lines between them: elbows from parent to child, rails down
// each parent, and brackets beside compare groups.
import type { CanvasView } from "../records/records";
import type { ThreadNode } from "../state/threadNode";
import { splitTrees } from "../state/threadTree";

export const ROW_H = 24;
export const INDENT = 14;
export const DOT_X0 = 12;
export const MAP_DOT_R = 5;
const BRACKET_X = 208;

export type MapRow =
  | {
      kind: "thread";
      id: string;
      name: string;
      color: string;
      depth: number;
      group: { first: boolean; last: boolean } | null;
      mergedSource: boolean;
    }
  | { kind: "heading"; label: string };

export type ThreadRow = Extract<MapRow, { kind: "thread" }>;

export const dotX = (depth: number) => DOT_X0 + depth * INDENT;
export const dotY = (index: number) => index * ROW_H + ROW_H / 2;

export function mapRows(data: CanvasView["data"]): MapRow[] {
  const { main, standalone } = splitTrees(data);
  const mergeSources = new Set(
    Object.values(data.threads).flatMap((thread) => thread.notes.merges.map((item) => item.source.threadId)),
  );
  const nodes: (ThreadNode | null)[] = standalone.length > 0 ? [...main, null, ...standalone.flat()] : main;
  const groups = new Map<string, string[]>();
  for (const node of nodes) {
    if (node?.group) groups.set(node.group, [...(groups.get(node.group) ?? []), node.thread.id]);
  }
  return nodes.map((node): MapRow => {
    if (!node) return { kind: "heading", label: "Standalone" };
    const members = node.group ? groups.get(node.group)! : [];
    const id = node.thread.id;
    return {
      kind: "thread",
      id,
      name: node.thread.name,
      color: node.color,
      depth: node.depth,
      group: members.length >= 2 ? { first: members[0] === id, last: members.at(-1) === id } : null,
      mergedSource: mergeSources.has(id),
    };
  });
}

export interface MapLine {
  d: string;
  color: string;
}

// A child's parent is the last row one level up since the last heading.
export function mapRails(rows: MapRow[]): { elbows: MapLine[]; rails: MapLine[] } {
  const elbows: MapLine[] = [];
  const lastChild = new Map<number, number>();
  let lastAtDepth = new Map<number, number>();
  rows.forEach((row, index) => {
    if (row.kind === "heading") {
      lastAtDepth = new Map();
      return;
    }
    lastAtDepth.set(row.depth, index);
    const parent = row.depth > 0 ? lastAtDepth.get(row.depth - 1) : undefined;
    if (parent === undefined) return;
    const parentRow = rows[parent] as ThreadRow;
    const [fx, fy, tx, ty] = [dotX(parentRow.depth), index * ROW_H, dotX(row.depth), dotY(index)];
    elbows.push({ d: `M${fx} ${fy} C${fx} ${fy + 8} ${tx} ${ty - 8} ${tx} ${ty}`, color: row.color });
    lastChild.set(parent, index);
  });
  const rails = [...lastChild].map(([parent, child]) => {
    const row = rows[parent] as ThreadRow;
    return { d: `M${dotX(row.depth)} ${dotY(parent)} V${dotY(child)}`, color: row.color };
  });
  return { elbows, rails };
}

// Groups nest (a compare from a compared thread) but never cross, so a stack pairs each last
// member with its first.
export function mapBrackets(rows: MapRow[]): string[] {
  const brackets: string[] = [];
  const open: number[] = [];
  rows.forEach((row, index) => {
    if (row.kind !== "thread" || !row.group) return;
    if (row.group.first) open.push(index);
    const first = row.group.last ? open.pop() : undefined;
    if (first !== undefined) brackets.push(`M${BRACKET_X} ${first * ROW_H + 5} h4 V${index * ROW_H + 19} h-4`);
  });
  return brackets;
}

// How a new window arrives: the windows of a comparison one after another, a branch out of
// its parent's side, a new standalone thread dropping into place. Windows already there when
// the canvas opened do not animate.
import { motionPreset, type MotionName, type MotionSpec } from "../motion/presets";
import type { ThreadNode } from "./threadNode";

export type EntranceName = "none" | Extract<MotionName, "compare" | "branch" | "spawnStandalone">;

export interface Entrance {
  name: EntranceName;
  delay: number;
}

export const NO_ENTRANCE: Entrance = { name: "none", delay: 0 };

// `nodes` is the whole tree order; `remembered` the ids the canvas layer has seen (null when
// the window mounts without that memory).
export function decideEntrance(node: ThreadNode, nodes: ThreadNode[], remembered: ReadonlySet<string> | null, reduced: boolean): Entrance {
  if (!remembered || remembered.has(node.thread.id)) return NO_ENTRANCE;
  const group = node.group === null ? [] : nodes.filter((other) => other.group === node.group);
  if (group.length >= 2) {
    const stagger = motionPreset("compare", false).stagger ?? 0;
    return { name: "compare", delay: reduced ? 0 : group.findIndex((other) => other.thread.id === node.thread.id) * stagger };
  }
  return { name: node.depth > 0 ? "branch" : "spawnStandalone", delay: 0 };
}

type Pose = Record<string, number | string>;

// The first and last keyframes of a preset, as the animation library's start and target.
export function entrancePoses(preset: MotionSpec): { from: Pose; to: Pose } {
  const from: Pose = {};
  const to: Pose = {};
  for (const [key, values] of Object.entries(preset.keyframes)) {
    if (!values || values.length === 0) continue;
    from[key] = values[0];
    to[key] = values[values.length - 1];
  }
  return { from, to };
}

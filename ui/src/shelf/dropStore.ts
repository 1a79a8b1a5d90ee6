// Where a drag would land now, and the seed choice waiting for the user after a drop on the
// canvas.
import { create } from "zustand";

import type { Frame } from "../records/records";

export type Hover =
  | { kind: "none" }
  | { kind: "rail" }
  | { kind: "thread"; threadId: string }
  | { kind: "canvas"; x: number; y: number };

export type Material = { paths: string[] } | { item: string };

export interface Point {
  x: number;
  y: number;
}

export interface SeedChoice {
  at: Point;
  frame: Frame;
  material: Material;
}

export const NO_HOVER: Hover = { kind: "none" };

function sameHover(a: Hover, b: Hover): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

interface DropState {
  hover: Hover;
  choice: SeedChoice | null;
  setHover(hover: Hover): void;
  setChoice(choice: SeedChoice | null): void;
}

export const useDropStore = create<DropState>()((set, get) => ({
  hover: NO_HOVER,
  choice: null,
  setHover: (hover) => {
    if (!sameHover(get().hover, hover)) set({ hover });
  },
  setChoice: (choice) => set({ choice }),
}));

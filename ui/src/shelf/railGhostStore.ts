// The label that follows the pointer while a shelf item is dragged.
import { create } from "zustand";

export interface RailGhost {
  name: string | null;
  x: number;
  y: number;
  leaving: boolean;
}

export const NO_GHOST: RailGhost = { name: null, x: 0, y: 0, leaving: false };

export const useRailGhostStore = create<RailGhost>()(() => NO_GHOST);

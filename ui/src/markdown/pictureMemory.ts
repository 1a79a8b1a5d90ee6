// What the page remembers of pictures for its whole life: the last settled size of each
// picture and which pictures the user switched to their code. Copies of one picture share both.
import { create } from "zustand";

import type { PictureLang } from "./pictureDocument";

export const pictureId = (lang: PictureLang, source: string) => `${lang}\n${source}`;

export interface CachedSize {
  h: number;
  scale: number;
}

export const sizeCache = new Map<string, CachedSize>();

interface CodeChoice {
  asCode: Record<string, true>;
  setAsCode(id: string, asCode: boolean): void;
}

export const useCodeChoice = create<CodeChoice>()((set) => ({
  asCode: {},
  setAsCode: (id, asCode) =>
    set((state) => {
      const { [id]: _gone, ...rest } = state.asCode;
      return { asCode: asCode ? { ...rest, [id]: true } : rest };
    }),
}));

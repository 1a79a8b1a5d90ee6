// The appearance the user chose: "auto" follows the system. The stored word paints the first
// frame; the settings file decides once it is read, unless the user chose meanwhile.
import { create } from "zustand";

import { nativeBridge } from "../bridge/nativeBridge";
import { settingsGet, themeSet } from "../commands/commands";
import { useMediaQuery } from "../motion/useReducedMotion";
import type { ThemeChoice } from "../records/records";
import { useCanvasStore } from "./canvasStore";
import { errorMessage } from "./viewActions";

export const THEME_STORAGE_KEY = "ramifex.theme";

export function themeSaveFailed(message: string): string {
  return `Couldn't save the theme: ${message}`;
}

function storedTheme(): ThemeChoice {
  try {
    const word = localStorage.getItem(THEME_STORAGE_KEY);
    return word === "light" || word === "dark" ? word : "auto";
  } catch {
    return "auto";
  }
}

export function applyTheme(theme: ThemeChoice): void {
  if (theme === "auto") document.documentElement.removeAttribute("data-theme");
  else document.documentElement.setAttribute("data-theme", theme);
  try {
    localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // The settings file still holds the choice.
  }
  nativeBridge()
    .setWindowTheme(theme === "auto" ? null : theme)
    .catch(() => undefined);
}

interface ThemeState {
  theme: ThemeChoice;
  // Choices made so far: a load that began before the latest choice must not undo it.
  choices: number;
  choose(theme: ThemeChoice): void;
  load(): Promise<void>;
}

// Saves run one after the other in the order of the choices, so the file ends on the last one.
let saves: Promise<void> = Promise.resolve();

export const useThemeStore = create<ThemeState>()((set, get) => ({
  theme: storedTheme(),
  choices: 0,
  choose: (theme) => {
    set((state) => ({ theme, choices: state.choices + 1 }));
    applyTheme(theme);
    saves = saves.then(() =>
      themeSet(theme).then(
        () => undefined,
        (error) => useCanvasStore.getState().setBanner(themeSaveFailed(errorMessage(error))),
      ),
    );
  },
  load: async () => {
    const painted = storedTheme();
    const choicesBefore = get().choices;
    try {
      const { theme } = await settingsGet();
      if (get().choices !== choicesBefore) return;
      set({ theme });
      // A page that painted "auto" and reads "auto" already follows the system; telling the
      // window again would only undo an appearance set since the page started.
      if (theme !== "auto" || painted !== "auto") applyTheme(theme);
    } catch {
      // The stored word stays.
    }
  },
}));

// The appearance actually shown: the choice, or the system's for "auto", followed live.
export function useResolvedTheme(): "light" | "dark" {
  const theme = useThemeStore((state) => state.theme);
  const systemDark = useMediaQuery("(prefers-color-scheme: dark)");
  if (theme !== "auto") return theme;
  return systemDark ? "dark" : "light";
}

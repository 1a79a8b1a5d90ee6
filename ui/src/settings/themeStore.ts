// The appearance the user chose: "auto" follows the system. The stored word paints the first
// frame; the settings file decides once it is read.
import { create } from "zustand";

import { nativeBridge } from "../bridge/nativeBridge";
import { settingsGet } from "../commands/commands";
import type { ThemeChoice } from "../commands/records";

export const THEME_STORAGE_KEY = "ramifex.theme";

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
  load(): Promise<void>;
}

export const useThemeStore = create<ThemeState>()((set) => ({
  theme: storedTheme(),
  load: async () => {
    const painted = storedTheme();
    try {
      const { theme } = await settingsGet();
      set({ theme });
      // A page that painted "auto" and reads "auto" already follows the system; telling the
      // window again would only undo an appearance set since the page started.
      if (theme !== "auto" || painted !== "auto") applyTheme(theme);
    } catch {
      // The stored word stays.
    }
  },
}));

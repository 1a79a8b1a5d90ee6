// Whether the settings dialog is open, and in which mode: "firstRun" when no provider is
// usable at start-up, "normal" from the "Models & keys" buttons.
import { create } from "zustand";

export type SettingsMode = "firstRun" | "normal";

interface SettingsDialogState {
  mode: SettingsMode | null;
  open(mode: SettingsMode): void;
  close(): void;
}

export const useSettingsDialog = create<SettingsDialogState>()((set) => ({
  mode: null,
  open: (mode) => set({ mode }),
  close: () => set({ mode: null }),
}));

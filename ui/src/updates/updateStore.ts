// The updater's state as the native side last reported it.
import { create } from "zustand";

import type { UpdateStatus } from "../commands/records";

interface UpdateState {
  status: UpdateStatus;
  setStatus(status: UpdateStatus): void;
}

export const useUpdateStore = create<UpdateState>()((set) => ({
  status: { kind: "idle" },
  setStatus: (status) => set({ status }),
}));

// The updater's state as the native side last reported it, the version whose notice the user
// put off, and whether the user asked to restart into the update.
import { create } from "zustand";

import type { UpdateStatus } from "../records/records";

interface UpdateState {
  status: UpdateStatus;
  dismissed: string | null;
  waiting: boolean;
  setStatus(status: UpdateStatus): void;
  later(): void;
  restart(): void;
  cancel(): void;
  dismissNotice(): void;
}

export const INITIAL_UPDATE_FIELDS = { status: { kind: "idle" } as UpdateStatus, dismissed: null, waiting: false };

export const useUpdateStore = create<UpdateState>()((set) => ({
  ...INITIAL_UPDATE_FIELDS,
  // A check the user asked for shows a version put off with "Later" again.
  setStatus: (status) =>
    set(status.kind === "checking" && status.manual ? { status, dismissed: null } : { status }),
  later: () => set((state) => (state.status.kind === "ready" ? { dismissed: state.status.version } : {})),
  restart: () => set({ waiting: true }),
  cancel: () => set({ waiting: false }),
  dismissNotice: () => set({ status: { kind: "idle" } }),
}));

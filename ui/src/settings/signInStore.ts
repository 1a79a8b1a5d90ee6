// Sign-ins to the command-line agents: which one runs, the address of its sign-in page once
// the native side reports it, and how the last one failed. Closing the settings dialog stops
// nothing; a sign-in ends through the outcome of its own command.
import { create } from "zustand";

import { nativeBridge, type Unlisten } from "../bridge/nativeBridge";
import { providerSignIn, providerSignInCancel } from "../commands/commands";
import { useCanvasStore } from "../state/canvasStore";
import { errorMessage } from "../state/viewActions";

export interface SignInEntry {
  running: boolean;
  url: string | null;
  error: string | null;
}

export const IDLE_SIGN_IN: SignInEntry = { running: false, url: null, error: null };

interface SignInState {
  byProvider: Record<string, SignInEntry>;
  startSignIn(provider: string): Promise<void>;
  cancelSignIn(provider: string): Promise<void>;
  clearSignInError(provider: string): void;
}

export const useSignInStore = create<SignInState>()((set, get) => {
  const entry = (provider: string) => get().byProvider[provider] ?? IDLE_SIGN_IN;
  const update = (provider: string, change: Partial<SignInEntry>) =>
    set((state) => ({
      byProvider: { ...state.byProvider, [provider]: { ...(state.byProvider[provider] ?? IDLE_SIGN_IN), ...change } },
    }));

  return {
    byProvider: {},
    startSignIn: async (provider) => {
      if (entry(provider).running) return;
      update(provider, { running: true, url: null, error: null });
      let unlisten: Unlisten | undefined;
      try {
        unlisten = await nativeBridge().listen<{ provider: string; url: string }>("signin:url", (payload) => {
          if (payload.provider === provider && entry(provider).running) update(provider, { url: payload.url });
        });
      } catch {
        // Without the address the user can still finish in the browser the command opened.
      }
      try {
        useCanvasStore.getState().setProviders(await providerSignIn(provider));
      } catch (error) {
        update(provider, { error: errorMessage(error) });
      } finally {
        unlisten?.();
        update(provider, { running: false, url: null });
      }
    },
    cancelSignIn: async (provider) => {
      try {
        await providerSignInCancel(provider);
      } catch (error) {
        update(provider, { error: errorMessage(error) });
      }
    },
    clearSignInError: (provider) => {
      if (entry(provider).error !== null) update(provider, { error: null });
    },
  };
});

export function useSignIn(provider: string): SignInEntry {
  return useSignInStore((state) => state.byProvider[provider] ?? IDLE_SIGN_IN);
}

// The settings dialog: the providers by kind with their states and actions, a fresh check of
// them, and, outside the first run, the application settings.
import { useEffect, useRef, useState } from "react";

import { providersRefresh } from "../commands/commands";
import { Icon } from "../controls/Icon";
import { ModalDialog } from "../controls/ModalDialog";
import { TipButton } from "../controls/TipButton";
import { isUsableProvider } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import type { SettingsMode } from "../state/settingsDialogStore";
import { errorMessage } from "../state/viewActions";
import { AppSettings } from "./AppSettings";
import { ProviderRow } from "./ProviderRow";
import * as texts from "./texts";

export function SettingsDialog({ mode, onClose }: { mode: SettingsMode; onClose: () => void }) {
  const providers = useCanvasStore((state) => state.providers);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const firstRun = mode === "firstRun";
  const usable = providers.find(isUsableProvider);
  const done = useRef<HTMLButtonElement>(null);

  // "Done" rather than the first control takes the focus: focus on "Check again" would open its
  // tooltip over the intro.
  useEffect(() => done.current?.focus(), []);

  const checkAgain = async () => {
    setError(null);
    setChecking(true);
    try {
      useCanvasStore.getState().setProviders(await providersRefresh());
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setChecking(false);
    }
  };

  const refresh = (
    <TipButton label={texts.CHECK_AGAIN} tipSide="below-end" className="settings-refresh" disabled={checking} onClick={() => void checkAgain()}>
      <Icon name="refresh" />
    </TipButton>
  );

  return (
    <ModalDialog className="settings-modal" title={firstRun ? texts.FIRST_RUN_TITLE : texts.SETTINGS_TITLE} onClose={onClose} actions={refresh}>
      <div className="settings">
        {firstRun && <p className="settings-intro">{texts.FIRST_RUN_INTRO}</p>}
        {firstRun && usable && <p className="settings-ready">{texts.readyToGo(usable.label)}</p>}
        {error && (
          <p className="settings-error" role="alert">
            {error}
          </p>
        )}
        {texts.SECTIONS.map(({ kind, title }) => {
          const rows = providers.filter((provider) => provider.kind === kind);
          if (rows.length === 0) return null;
          return (
            <section key={kind} className="settings-section" aria-label={title}>
              <h4>{title}</h4>
              <div className="settings-group">
                {rows.map((provider) => (
                  <ProviderRow key={provider.id} provider={provider} />
                ))}
              </div>
            </section>
          );
        })}
        {!firstRun && <AppSettings providers={providers} />}
      </div>
      <div className="modal-actions">
        <button ref={done} type="button" className={usable ? "settings-primary" : undefined} onClick={onClose}>
          {texts.DONE}
        </button>
      </div>
    </ModalDialog>
  );
}

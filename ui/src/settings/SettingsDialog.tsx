// The settings dialog's frame: its title by mode and the "Done" that closes it.
import { ModalDialog } from "../controls/ModalDialog";
import type { SettingsMode } from "./settingsDialogStore";

export const SETTINGS_TITLE = "Models & keys";
export const FIRST_RUN_TITLE = "Connect a model to get started";
export const DONE = "Done";

export function SettingsDialog({ mode, onClose }: { mode: SettingsMode; onClose: () => void }) {
  return (
    <ModalDialog className="settings-modal" title={mode === "firstRun" ? FIRST_RUN_TITLE : SETTINGS_TITLE} onClose={onClose}>
      <div className="modal-actions">
        <button type="button" onClick={onClose}>
          {DONE}
        </button>
      </div>
    </ModalDialog>
  );
}

// The application's own settings in the settings dialog: the model that names new threads and
// the folder new canvases go to. Read once when shown; answers after the dialog closed are
// dropped.
import { useEffect, useRef, useState } from "react";

import { canvasFolderSet, settingsGet, titleModelSet } from "../commands/commands";
import type { ProviderStatus } from "../records/records";
import { pickCanvasFolder } from "../state/canvasFlows";
import { useCanvasStore } from "../state/canvasStore";
import { errorMessage } from "../state/viewActions";
import { ModelSelect } from "../thread/ModelSelect";
import * as texts from "./texts";

export function AppSettings({ providers }: { providers: ProviderStatus[] }) {
  const [titleModel, setTitleModel] = useState("");
  const [folder, setFolder] = useState<string | null>(null);
  const [folderError, setFolderError] = useState<string | null>(null);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    settingsGet().then(
      (settings) => {
        if (!shown.current) return;
        setTitleModel(settings.titleModel ?? "");
        setFolder(settings.canvasFolder);
      },
      () => undefined,
    );
    return () => {
      shown.current = false;
    };
  }, []);

  const chooseModel = async (value: string) => {
    const previous = titleModel;
    setTitleModel(value);
    try {
      const settings = await titleModelSet(value === "" ? null : value);
      if (shown.current) setTitleModel(settings.titleModel ?? "");
    } catch (error) {
      if (shown.current) setTitleModel(previous);
      useCanvasStore.getState().setBanner(errorMessage(error));
    }
  };

  const changeFolder = async () => {
    setFolderError(null);
    try {
      const chosen = await pickCanvasFolder(folder);
      if (chosen === null) return;
      const settings = await canvasFolderSet(chosen);
      if (shown.current) setFolder(settings.canvasFolder);
    } catch (error) {
      if (shown.current) setFolderError(errorMessage(error));
    }
  };

  return (
    <div className="settings-app">
      <label className="settings-row">
        <span>{texts.NAMING_MODEL}</span>
        <ModelSelect
          className="settings-select"
          value={titleModel}
          onChange={(value) => void chooseModel(value)}
          providers={providers}
          ariaLabel={texts.NAMING_MODEL}
          emptyLabel={texts.AUTOMATIC}
        />
      </label>
      <div className="settings-row">
        <span>{texts.CANVAS_FOLDER}</span>
        <span className="settings-folder" title={folder ?? undefined}>
          {folder ?? texts.NOT_CHOSEN}
        </span>
        <button type="button" className="settings-text-button link-button" onClick={() => void changeFolder()}>
          {texts.CHANGE_FOLDER}
        </button>
      </div>
      {folderError && (
        <p className="settings-error" role="alert">
          {folderError}
        </p>
      )}
    </div>
  );
}

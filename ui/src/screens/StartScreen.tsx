// The screen shown while no canvas is open: a panel with the two ways to a canvas and the
// way to the models and keys.
import { useState } from "react";

import { ThemeSwitch } from "../settings/ThemeSwitch";
import { StartGraph } from "../start/StartGraph";
import { createUntitledCanvas, openCanvasFromDialog } from "../state/canvasFlows";
import { useSettingsDialog } from "../state/settingsDialogStore";
import { APP_NAME, MODELS_AND_KEYS, NEW_CANVAS, OPEN_CANVAS, TAGLINE } from "../state/texts";

// Three nodes, a trunk and a branch curving off it.
function StartMark() {
  return (
    <svg className="start-mark" viewBox="0 0 32 32" width="32" height="32" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <circle cx="9" cy="7" r="3" />
      <circle cx="9" cy="25" r="3" />
      <circle cx="24" cy="11" r="3" />
      <path d="M9 10v12" />
      <path d="M24 14c0 5-5 6-12.5 9.5" />
    </svg>
  );
}

export function StartScreen() {
  const [creating, setCreating] = useState(false);
  const openSettings = useSettingsDialog((state) => state.open);
  const settingsOpen = useSettingsDialog((state) => state.mode !== null);

  const newCanvas = async () => {
    setCreating(true);
    try {
      await createUntitledCanvas();
    } finally {
      setCreating(false);
    }
  };

  return (
    <main className="start">
      <StartGraph inert={settingsOpen} />
      <ThemeSwitch className="start-switch" />
      <section className="start-panel" aria-labelledby="start-title">
        <StartMark />
        <h1 id="start-title">{APP_NAME}</h1>
        <p className="start-sub">{TAGLINE}</p>
        <div className="start-actions">
          <button type="button" className="start-btn start-primary" disabled={creating} onClick={() => void newCanvas()}>
            {NEW_CANVAS}
          </button>
          <button type="button" className="start-btn start-secondary" onClick={() => void openCanvasFromDialog()}>
            {OPEN_CANVAS}
          </button>
        </div>
        <div className="start-divider" />
        <button type="button" className="start-btn start-text" onClick={() => openSettings("normal")}>
          {MODELS_AND_KEYS}
        </button>
      </section>
    </main>
  );
}

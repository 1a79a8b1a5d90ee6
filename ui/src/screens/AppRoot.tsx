// The top of the page: start-up, the native events and open requests while mounted, the
// error banner above the start or canvas screen, and the settings dialog when it is open.
import { MotionConfig } from "motion/react";
import { useEffect } from "react";

import { useReducedMotion } from "../motion/useReducedMotion";
import { SettingsDialog } from "../settings/SettingsDialog";
import { useCanvasStore } from "../state/canvasStore";
import { useSettingsDialog } from "../state/settingsDialogStore";
import { listenToNative, startOnce, watchOpenRequests } from "../state/startup";
import { UpdateBanner } from "../updates/UpdateBanner";
import { CanvasScreen } from "./CanvasScreen";
import { ErrorBanner } from "./ErrorBanner";
import { StartScreen } from "./StartScreen";

export function AppRoot() {
  const hasView = useCanvasStore((state) => state.view !== null);
  const settingsMode = useSettingsDialog((state) => state.mode);
  const closeSettings = useSettingsDialog((state) => state.close);
  const reducedMotion = useReducedMotion();

  useEffect(() => {
    void startOnce();
    const stopListening = listenToNative();
    const stopWatching = watchOpenRequests();
    return () => {
      stopWatching();
      stopListening();
    };
  }, []);

  return (
    <MotionConfig reducedMotion={reducedMotion ? "always" : "never"}>
      <ErrorBanner />
      <UpdateBanner />
      {hasView ? <CanvasScreen /> : <StartScreen />}
      {settingsMode && <SettingsDialog mode={settingsMode} onClose={closeSettings} />}
    </MotionConfig>
  );
}

// The screen of the open canvas: the top bar over the canvas body, rebuilt for every canvas
// opened.
import { useEffect } from "react";

import { CanvasLayer } from "../canvas/CanvasLayer";
import { TopBar } from "../canvas/TopBar";
import { ThreadMap } from "../connectors/ThreadMap";
import { FocusOverlay } from "../focus/FocusOverlay";
import { DropOverlay } from "../shelf/DropOverlay";
import { Shelf } from "../shelf/Shelf";
import { bringThreadIntoView } from "../state/bringThreadIntoView";
import { useCanvasStore } from "../state/canvasStore";
import { useSettingsDialog } from "../state/settingsDialogStore";
import { useFocusRequest } from "./useFocusRequest";

export function CanvasScreen() {
  const view = useCanvasStore((state) => state.view);
  const openEpoch = useCanvasStore((state) => state.openEpoch);
  const railOpen = useCanvasStore((state) => state.railOpen);
  const focusedThread = useCanvasStore((state) => state.focusedThread);
  const openSettings = useSettingsDialog((state) => state.open);
  useFocusRequest(bringThreadIntoView);

  const focusedIsGone = focusedThread !== null && view !== null && !(focusedThread in view.data.threads);
  useEffect(() => {
    if (focusedIsGone) useCanvasStore.getState().setFocused(null);
  }, [focusedIsGone]);

  if (!view) return null;
  return (
    <>
      <TopBar onOpenSettings={() => openSettings("normal")} />
      <div className={railOpen ? "app-body canvas-wrap shelf-open" : "app-body canvas-wrap"}>
        <ThreadMap key={`map-${openEpoch}`} />
        <main key={openEpoch} className="canvas">
          <CanvasLayer />
        </main>
        <Shelf />
      </div>
      <FocusOverlay />
      <DropOverlay />
    </>
  );
}

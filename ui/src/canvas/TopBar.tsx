// The bar above the canvas: the thread map toggle, the canvas's name and thread count, the
// view buttons, and the ways to the models, the artifacts and a new thread.
import { mapOpenSet } from "../commands/commands";
import { Icon } from "../controls/Icon";
import { TipButton } from "../controls/TipButton";
import { ThemeSwitch } from "../settings/ThemeSwitch";
import { useCameraStore } from "../state/cameraStore";
import { useCanvasStore } from "../state/canvasStore";
import { MODELS_AND_KEYS } from "../state/texts";
import { fitAllThreads, resetZoom, zoomIn, zoomOut } from "./cameraActions";
import { CanvasTitle } from "./CanvasTitle";
import { addRootThread, tidyUpWindows } from "./windowActions";

export function threadCountText(count: number): string {
  return count === 1 ? "1 thread" : `${count} threads`;
}

// Re-renders only when the rounded percentage changes, not on every camera move.
function ZoomLabel() {
  const percent = useCameraStore((state) => Math.round(state.camera.zoom * 100));
  return <span data-zoom-label="">{percent}%</span>;
}

function toggleMap(): void {
  const { mapOpen, setMapOpen } = useCanvasStore.getState();
  setMapOpen(!mapOpen);
  mapOpenSet(!mapOpen).catch(() => undefined);
}

export function TopBar({ onOpenSettings }: { onOpenSettings: () => void }) {
  const name = useCanvasStore((state) => state.view?.name ?? "");
  const threadCount = useCanvasStore((state) => Object.keys(state.view?.data.threads ?? {}).length);
  const shelfCount = useCanvasStore((state) => state.view?.data.shelf.length ?? 0);
  const mapOpen = useCanvasStore((state) => state.mapOpen);
  const railOpen = useCanvasStore((state) => state.railOpen);
  const gliding = useCanvasStore((state) => state.gliding);
  const firstThread = threadCount === 0;

  return (
    <div className="topbar" data-drop-ignore="">
      <div className="topbar-title">
        <TipButton className="map-toggle" label="Thread map" aria-pressed={mapOpen} onClick={toggleMap}>
          <Icon name="branch" />
        </TipButton>
        <CanvasTitle name={name} />
        <span className="canvas-count">{threadCountText(threadCount)}</span>
      </div>
      <div className="topbar-actions">
        <div className="tool-group" role="group" aria-label="View">
          <TipButton label="Zoom out" onClick={zoomOut}>
            <Icon name="minus" />
          </TipButton>
          <TipButton className="zoom-reset" label="Reset zoom" tip="Reset to 100%" onClick={resetZoom}>
            <ZoomLabel />
          </TipButton>
          <TipButton label="Zoom in" onClick={zoomIn}>
            <Icon name="plus" />
          </TipButton>
          <TipButton label="Fit all threads" onClick={fitAllThreads}>
            <Icon name="corners" />
          </TipButton>
          <TipButton label="Tidy up" tip="Tidy up windows" disabled={gliding} onClick={() => void tidyUpWindows()}>
            <Icon name="fourSquares" />
          </TipButton>
        </div>
        <span className="topbar-separator" aria-hidden="true" />
        <ThemeSwitch className="tool-group" />
        <TipButton label={MODELS_AND_KEYS} onClick={onOpenSettings}>
          <Icon name="robot" />
        </TipButton>
        <TipButton
          className="artifacts-button"
          label={`Artifacts (${shelfCount})`}
          tip="Artifacts"
          aria-expanded={railOpen}
          data-shelf-target=""
          onClick={() => useCanvasStore.getState().setRailOpen(!railOpen)}
        >
          <Icon name="tray" />
          {shelfCount > 0 && <span className="count-badge">{shelfCount}</span>}
        </TipButton>
        <TipButton
          className="new-thread"
          label={firstThread ? "New thread" : "New standalone thread"}
          tip={firstThread ? "Start a thread" : "Start a standalone thread"}
          tipSide="below-end"
          onClick={() => void addRootThread()}
        >
          <Icon name="plus" />
          <span>New thread</span>
        </TipButton>
      </div>
    </div>
  );
}

// The newest failure of a page action, until the user dismisses it.
import { useCanvasStore } from "../state/canvasStore";
import { DISMISS_ERROR } from "../state/texts";

export function ErrorBanner() {
  const banner = useCanvasStore((state) => state.banner);
  const setBanner = useCanvasStore((state) => state.setBanner);
  if (banner === null) return null;
  return (
    <div className="banner" role="alert">
      <span className="banner-text">{banner}</span>
      <button type="button" className="banner-dismiss" aria-label={DISMISS_ERROR} onClick={() => setBanner(null)}>
        ×
      </button>
    </div>
  );
}

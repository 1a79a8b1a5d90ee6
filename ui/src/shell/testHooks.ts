// The test aids a driven window offers (only when started with "--automation"): the store and
// the bridge, for end-to-end tests that set up or read what no control shows.
import { nativeBridge, type NativeBridge } from "../bridge/nativeBridge";
import { useCanvasStore } from "./canvasStore";

declare global {
  interface Window {
    __ramifexTest?: { store: typeof useCanvasStore; bridge: NativeBridge };
  }
}

export async function offerTestAids(win: Window = window): Promise<void> {
  const bridge = nativeBridge();
  const { automation } = await bridge.platform();
  if (automation) win.__ramifexTest = { store: useCanvasStore, bridge };
}

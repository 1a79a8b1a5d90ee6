// The test aids a driven window offers (only when started with "--automation"): the stores and
// the bridge, for end-to-end tests that set up or read what no control shows, and the start
// graph's frame, the connector pass and the markdown render measured for their benchmarks.
import { nativeBridge, type NativeBridge } from "../bridge/nativeBridge";
import { benchConnectorPass } from "../connectors/passBench";
import { benchMarkdownRender } from "../markdown/renderBench";
import { benchStartGraphFrame } from "../start/frameBench";
import { useCameraStore } from "../state/cameraStore";
import { useCanvasStore } from "../state/canvasStore";
import { useUpdateStore } from "../state/updateStore";

declare global {
  interface Window {
    __ramifexTest?: {
      store: typeof useCanvasStore;
      camera: typeof useCameraStore;
      updates: typeof useUpdateStore;
      bridge: NativeBridge;
      benchStartGraphFrame: typeof benchStartGraphFrame;
      benchConnectorPass: typeof benchConnectorPass;
      benchMarkdownRender: typeof benchMarkdownRender;
    };
  }
}

export async function offerTestAids(win: Window = window): Promise<void> {
  const bridge = nativeBridge();
  const { automation } = await bridge.platform();
  if (!automation) return;
  win.__ramifexTest = { store: useCanvasStore, camera: useCameraStore, updates: useUpdateStore, bridge, benchStartGraphFrame, benchConnectorPass, benchMarkdownRender };
}

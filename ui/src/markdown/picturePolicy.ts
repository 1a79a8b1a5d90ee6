// What this page's shell allows pictures: to run at all (it serves them from a scheme of their
// own, which keeps them off the network), and whether they wait to be shown because one froze
// the page before. Asked once per page.
import { useEffect, useState } from "react";

import { nativeBridge, type Platform } from "../bridge/nativeBridge";
import { useCanvasStore } from "../state/canvasStore";

export interface PicturePolicy {
  enabled: boolean;
  held: boolean;
}

export const PICTURES_HELD_NOTICE =
  "A picture stopped the page from responding, so Ramifex reloaded it. Pictures now wait until you show them.";

const OFF: PicturePolicy = { enabled: false, held: false };
let known: PicturePolicy | undefined;

function policyOf(platform: Platform): PicturePolicy {
  return { enabled: platform.picturesEnabled === true, held: platform.picturesHeld === true };
}

export function usePicturePolicy(): PicturePolicy {
  const [policy, setPolicy] = useState(known ?? OFF);
  useEffect(() => {
    if (known !== undefined) return;
    let live = true;
    void nativeBridge()
      .platform()
      .then((platform) => {
        known = policyOf(platform);
        if (live) setPolicy(known);
      });
    return () => {
      live = false;
    };
  }, []);
  return policy;
}

// Says once, as the page starts, why pictures wait.
export async function announceHeldPictures(): Promise<void> {
  if (policyOf(await nativeBridge().platform()).held) useCanvasStore.getState().setBanner(PICTURES_HELD_NOTICE);
}

// Forgets the answer (tests start each page afresh).
export function forgetPicturePolicy(): void {
  known = undefined;
}

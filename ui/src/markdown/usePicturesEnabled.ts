// Whether this page's shell can run pictures safely (its own scheme and content policy for
// them); asked once per page.
import { useEffect, useState } from "react";

import { nativeBridge } from "../bridge/nativeBridge";

let known: boolean | undefined;

export function usePicturesEnabled(): boolean {
  const [enabled, setEnabled] = useState(known ?? false);
  useEffect(() => {
    if (known !== undefined) return;
    let live = true;
    void nativeBridge()
      .platform()
      .then((platform) => {
        known = platform.picturesEnabled === true;
        if (live) setEnabled(known);
      });
    return () => {
      live = false;
    };
  }, []);
  return enabled;
}

// Forgets the answer (tests start each page afresh).
export function forgetPicturesEnabled(): void {
  known = undefined;
}

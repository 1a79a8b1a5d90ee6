// A picture that never reports within 5 s of being shown on a visible page has failed. The
// clock runs only while the picture is drawn and the page visible, and starts over whenever
// the page's visibility changes.
import { useEffect, useRef, useState } from "react";

export const FAILURE_MS = 5000;

export interface FailureWatch {
  failed: boolean;
  cameBack: boolean;
  // Called for every valid message of the picture.
  heard(): void;
}

export function usePictureFailure(shown: boolean, pageVisible: boolean): FailureWatch {
  const [failed, setFailed] = useState(false);
  const [cameBack, setCameBack] = useState(false);
  const heardSinceShown = useRef(false);
  const failedNow = useRef(false);
  failedNow.current = failed;

  useEffect(() => {
    if (shown) heardSinceShown.current = false;
  }, [shown]);

  const armed = shown && !failed && !cameBack && pageVisible;
  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => {
      if (!heardSinceShown.current) setFailed(true);
    }, FAILURE_MS);
    return () => clearTimeout(timer);
  }, [armed]);

  return {
    failed,
    cameBack,
    heard: () => {
      heardSinceShown.current = true;
      if (failedNow.current) {
        setFailed(false);
        setCameBack(true);
      }
    },
  };
}

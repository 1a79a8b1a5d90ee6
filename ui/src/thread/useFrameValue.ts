// A value that follows its source at most once per animation frame: a reply streamed in
// thousands of small pieces re-renders its bubble once per frame, not once per piece.
import { useEffect, useRef, useState } from "react";

export function useFrameValue<T>(source: T): T {
  const [shown, setShown] = useState(source);
  const latest = useRef(source);
  const pending = useRef<number | null>(null);
  latest.current = source;

  useEffect(() => {
    if (pending.current !== null) return;
    pending.current = requestAnimationFrame(() => {
      pending.current = null;
      setShown(latest.current);
    });
  }, [source]);

  useEffect(
    () => () => {
      if (pending.current !== null) cancelAnimationFrame(pending.current);
      pending.current = null;
    },
    [],
  );
  return shown;
}

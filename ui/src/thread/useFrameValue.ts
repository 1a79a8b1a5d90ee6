// A value that follows its source at most once per animation frame: a reply streamed in
// thousands of small pieces re-renders its bubble once per frame, not once per piece. While
// `held`, the value shown stays as it is.
import { useEffect, useRef, useState } from "react";

export function useFrameValue<T>(source: T, held = false): T {
  const [shown, setShown] = useState(source);
  const latest = useRef(source);
  const holding = useRef(held);
  const pending = useRef<number | null>(null);
  latest.current = source;
  holding.current = held;

  useEffect(() => {
    if (held || pending.current !== null) return;
    pending.current = requestAnimationFrame(() => {
      pending.current = null;
      if (!holding.current) setShown(latest.current);
    });
  }, [source, held]);

  useEffect(
    () => () => {
      if (pending.current !== null) cancelAnimationFrame(pending.current);
      pending.current = null;
    },
    [],
  );
  return shown;
}

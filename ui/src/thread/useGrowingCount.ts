// How many of a list's `total` items to render: all of them when few are new, else a number that
// grows from frame to frame by steps sized to keep each frame's render short. A long reply's
// thousands of blocks then come in over a few frames, not in one render that holds the page for
// seconds (its watchdog reloads a page silent for 5 s).
import { useLayoutEffect, useReducer, useRef } from "react";

// New items rendered at once without growing.
export const ALL_AT_ONCE = 64;
// The render a step aims at: the next step is sized from how long the last one took, never
// more than four times as many items.
const STEP_MS = 100;

export function useGrowingCount(total: number): number {
  const [, grow] = useReducer((count: number) => count + 1, 0);
  const shown = useRef(0);
  const step = useRef(ALL_AT_ONCE);
  const began = performance.now();
  if (total - shown.current <= ALL_AT_ONCE) shown.current = total;
  const count = shown.current;

  useLayoutEffect(() => {
    if (count >= total) return;
    const took = performance.now() - began;
    step.current = Math.min(step.current * 4, Math.max(8, Math.round((step.current * STEP_MS) / Math.max(took, 1))));
    const frame = requestAnimationFrame(() => {
      shown.current = Math.min(total, shown.current + step.current);
      grow();
    });
    return () => cancelAnimationFrame(frame);
  });
  return count;
}

// Whether a block is in use: under the pointer, holding the keyboard focus, or the origin of an
// open dialog (whose close gives the focus back to the toolbar's button). Only such a block
// renders its toolbar: a canvas holds thousands of blocks, and buttons for each of them made the
// page's render and every scroll of a window costly. A block that falls out of use keeps its
// toolbar for the length of the toolbar's fade, so it leaves as it did when always rendered.
import { createContext, useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";

export interface Engagement {
  engaged: boolean;
  // Keeps the block in use until the returned function is called.
  hold: () => () => void;
}

export const BlockEngaged = createContext<Engagement>({ engaged: false, hold: () => () => undefined });

// A little longer than the toolbar's fade in blocks.css.
const FADE_MS = 200;

export interface BlockEngagement {
  engagement: Engagement;
  box: RefObject<HTMLDivElement | null>;
  handlers: {
    onMouseEnter: () => void;
    onMouseLeave: () => void;
    onFocus: () => void;
    onBlur: () => void;
  };
}

export function useBlockEngagement(): BlockEngagement {
  const [engaged, setEngaged] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const hovered = useRef(false);
  const holds = useRef(0);
  const release = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(release.current), []);

  const engage = useCallback(() => {
    clearTimeout(release.current);
    setEngaged(true);
  }, []);
  // Asked once the fade is over: the focus may have come back meanwhile, or never left, as when
  // the whole window lost it.
  const releaseLater = useCallback(() => {
    clearTimeout(release.current);
    release.current = setTimeout(() => {
      const focused = box.current?.contains(document.activeElement) ?? false;
      if (!hovered.current && !focused && holds.current === 0) setEngaged(false);
    }, FADE_MS);
  }, []);
  const hold = useCallback(() => {
    holds.current += 1;
    engage();
    return () => {
      holds.current -= 1;
      releaseLater();
    };
  }, [engage, releaseLater]);
  const engagement = useMemo(() => ({ engaged, hold }), [engaged, hold]);

  return {
    engagement,
    box,
    handlers: {
      onMouseEnter: () => {
        hovered.current = true;
        engage();
      },
      onMouseLeave: () => {
        hovered.current = false;
        releaseLater();
      },
      onFocus: engage,
      onBlur: releaseLater,
    },
  };
}

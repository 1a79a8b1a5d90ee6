// How a picture's frame follows the sizes its document reports: as wide as its content and
// drawn smaller to fit the box, as high as the content up to a limit, and never chasing
// content that grows with the frame (a run of equal steps freezes the height; a box width
// allows only two widenings).
export const HEIGHT_LIMIT = 3000;
export const DEFAULT_HEIGHT = 600;
const WIDENINGS_PER_BOX = 2;
const RUN = 4;

export interface SizeReport {
  w: number;
  h: number;
  vw: number;
}

export interface Sizing {
  boxW: number | null;
  frameW: number | null;
  scale: number;
  h: number;
  cut: boolean;
  reported: boolean;
  history: number[];
  frozen: boolean;
  lastOverflow: { w: number; vw: number } | null;
  widenings: number;
}

export function initialSizing(cachedHeight: number | undefined): Sizing {
  return {
    boxW: null,
    frameW: null,
    scale: 1,
    h: cachedHeight ?? DEFAULT_HEIGHT,
    cut: false,
    reported: false,
    history: [],
    frozen: false,
    lastOverflow: null,
    widenings: 0,
  };
}

const positive = (n: number | null): n is number => n !== null && Number.isFinite(n) && n > 0;

// Lays the frame out as wide as its content and draws it smaller to fit the box.
export function fit(contentW: number, boxW: number): { frameW: number; scale: number } {
  if (!positive(contentW) || !positive(boxW)) return { frameW: boxW, scale: 1 };
  return { frameW: Math.max(boxW, contentW), scale: Math.min(1, boxW / contentW) };
}

function isRunaway(heights: number[]): boolean {
  if (heights.length !== RUN) return false;
  const step = heights[1] - heights[0];
  return step > 0 && heights.every((height, i) => i === 0 || height - heights[i - 1] === step);
}

export function settleHeight(state: Pick<Sizing, "history" | "frozen">, reported: number) {
  const cut = reported > HEIGHT_LIMIT;
  const { history } = state;
  if (isRunaway(history) && reported >= history[RUN - 2]) {
    return { h: Math.min(history[RUN - 2], HEIGHT_LIMIT), cut, history, frozen: true };
  }
  const next = [...history, reported].slice(-RUN);
  if (isRunaway(next)) return { h: Math.min(next[RUN - 2], HEIGHT_LIMIT), cut, history: next, frozen: true };
  return { h: Math.min(reported, HEIGHT_LIMIT), cut, history: next, frozen: false };
}

export function onBoxWidth(state: Sizing, boxW: number | null): Sizing {
  if (boxW === state.boxW) return state;
  const base = { ...state, boxW, widenings: 0, history: state.frozen ? state.history : [] };
  if (boxW === null) return { ...base, frameW: null, scale: 1 };
  const overflow = state.lastOverflow;
  if (overflow && overflow.w > overflow.vw) return { ...base, ...fit(overflow.w, boxW) };
  return { ...base, frameW: boxW, scale: 1 };
}

// A report measured at a frame width that is no longer current is dropped (null).
export function onSizeReport(state: Sizing, report: SizeReport): Sizing | null {
  if (state.frameW !== null && report.vw !== state.frameW) return null;
  const settled = settleHeight(state, report.h);
  const { boxW } = state;
  const overflowing = report.w > report.vw;
  let layout: Pick<Sizing, "frameW" | "scale" | "lastOverflow" | "widenings">;
  if (boxW !== null && overflowing && report.vw > boxW && state.widenings >= WIDENINGS_PER_BOX) {
    layout = { frameW: state.frameW, scale: state.scale, lastOverflow: state.lastOverflow, widenings: state.widenings };
  } else {
    layout = {
      lastOverflow: { w: report.w, vw: report.vw },
      ...(boxW === null ? { frameW: null, scale: 1 } : fit(report.w, boxW)),
      widenings: boxW !== null && overflowing ? state.widenings + 1 : state.widenings,
    };
  }
  return { ...state, ...settled, ...layout, reported: true };
}

// The page's shared motion: every animated effect has a full form and a reduced form (a short
// fade) for when the system asks for reduced motion. Durations are in milliseconds.
import type { Easing } from "motion/react";

export type KeyframeValue = number | string;

export interface MotionKeyframes {
  opacity?: number[];
  y?: number[];
  scale?: number[];
  rotate?: number[];
  height?: KeyframeValue[];
  transform?: string[];
  pathProgress?: number[];
  boxShadow?: string[];
}

export interface MotionSpec {
  duration: number;
  easing: string;
  keyframes: MotionKeyframes;
  // Delay between the members of a group, in ms.
  stagger?: number;
}

export type MotionName =
  | "branch"
  | "compare"
  | "comment"
  | "confirm"
  | "extract"
  | "merge"
  | "expand"
  | "collapse"
  | "spawnStandalone"
  | "focus"
  | "unfocus";

const SPRING = "cubic-bezier(.34,1.56,.64,1)";
const GLIDE = "cubic-bezier(.2,.8,.2,1)";
const fadeIn: MotionSpec = { duration: 120, easing: "linear", keyframes: { opacity: [0, 1] } };
const fadeOut: MotionSpec = { duration: 120, easing: "linear", keyframes: { opacity: [1, 0] } };
const arrive: MotionKeyframes = { opacity: [0, 1], y: [-8, 0], scale: [0.98, 1] };

const PRESETS: Record<MotionName, { full: MotionSpec; reduced: MotionSpec }> = {
  branch: { full: { duration: 260, easing: "ease-out", keyframes: arrive }, reduced: fadeIn },
  compare: { full: { duration: 260, easing: "ease-out", keyframes: arrive, stagger: 70 }, reduced: fadeIn },
  comment: { full: { duration: 200, easing: "ease-out", keyframes: { height: [0, "auto"], opacity: [0, 1] } }, reduced: fadeIn },
  confirm: {
    full: { duration: 280, easing: SPRING, keyframes: { scale: [1.8, 1], rotate: [-12, 0], opacity: [0, 1] } },
    reduced: fadeIn,
  },
  extract: { full: { duration: 520, easing: "ease-in-out", keyframes: { scale: [1, 0.2], opacity: [1, 0.3] } }, reduced: fadeOut },
  merge: { full: { duration: 700, easing: "ease-in-out", keyframes: { pathProgress: [0, 1] } }, reduced: fadeIn },
  expand: {
    full: { duration: 260, easing: "ease-out", keyframes: { height: [0, "auto"], opacity: [0, 1], rotate: [-90, 0] } },
    reduced: fadeIn,
  },
  collapse: {
    full: { duration: 220, easing: "ease-in", keyframes: { height: ["auto", 0], opacity: [1, 0], rotate: [0, -90] } },
    reduced: fadeOut,
  },
  spawnStandalone: { full: { duration: 320, easing: SPRING, keyframes: { y: [-24, 0], opacity: [0, 1] } }, reduced: fadeIn },
  // The transforms of focus and unfocus are markers: the FLIP routines compute the real ones
  // from the rectangles they are given.
  focus: {
    full: { duration: 320, easing: GLIDE, keyframes: { transform: ["translate+scale(from)", "none"], opacity: [0, 1] } },
    reduced: fadeIn,
  },
  unfocus: {
    full: { duration: 280, easing: GLIDE, keyframes: { transform: ["none", "translate+scale(to)"], opacity: [1, 0] } },
    reduced: fadeOut,
  },
};

export function motionPreset(name: MotionName, reduced: boolean): MotionSpec {
  return reduced ? PRESETS[name].reduced : PRESETS[name].full;
}

// Effects that are not presets but share the page's timing.
export const effects = {
  branchLine: { duration: 420, easing: "ease-out", arrowFade: 120 },
  commentGlow: { duration: 600, color: "var(--comment)" },
  confirmStroke: { duration: 240 },
  shelfBump: { duration: 200, scale: [1, 1.25, 1] },
  mergePulse: { duration: 400, boxShadow: ["0 0 0 0 rgba(139, 92, 246, 0.4)", "0 0 0 6px rgba(139, 92, 246, 0.4)", "0 0 0 0 rgba(139, 92, 246, 0.4)"] },
  focusBackdrop: { duration: 240 },
  camera: { duration: 350, easing: GLIDE },
  tidy: { duration: 400, easing: "easeInOut" },
} as const;

export type MotionEase = Easing;

export interface MotionTransition {
  duration: number;
  ease: MotionEase;
}

const NAMED_EASINGS: Record<string, Easing> = {
  linear: "linear",
  "ease-in": "easeIn",
  "ease-out": "easeOut",
  "ease-in-out": "easeInOut",
};

// A CSS easing text in the animation library's terms.
export function toMotionEase(easing: string): MotionEase {
  const bezier = /^cubic-bezier\(([^)]*)\)$/.exec(easing.replace(/\s+/g, ""));
  if (bezier) {
    const numbers = bezier[1].split(",").map(Number);
    if (numbers.length === 4 && numbers.every(Number.isFinite)) return numbers as [number, number, number, number];
  }
  // Anything else is handed to the library as it is, whose easing names it may be.
  return (NAMED_EASINGS[easing] ?? easing) as Easing;
}

export function toMotionTransition(preset: Pick<MotionSpec, "duration" | "easing">): MotionTransition {
  return { duration: preset.duration / 1000, ease: toMotionEase(preset.easing) };
}

const REDUCED_QUERY = "(prefers-reduced-motion: reduce)";

// Read at the moment an animation starts; a page without media queries has no preference.
export function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(REDUCED_QUERY).matches;
}

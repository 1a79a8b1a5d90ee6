// The ring that marks where a merge landed or which window the map jumped to; with reduced
// motion the element only fades in.
import { pulseElement } from "../motion/animations";
import { effects, type MotionSpec, motionPreset, prefersReducedMotion } from "../motion/presets";

const RING: MotionSpec = {
  duration: effects.mergePulse.duration,
  easing: "ease-out",
  keyframes: { boxShadow: [...effects.mergePulse.boxShadow] },
};

export function pulseMergeRing(element: Element | null): Promise<void> {
  if (!element) return Promise.resolve();
  return pulseElement(element, prefersReducedMotion() ? motionPreset("merge", true) : RING);
}

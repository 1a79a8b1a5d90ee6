// Whether the system asks for reduced motion at this moment (no media queries: no).
export function reducedMotionNow(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

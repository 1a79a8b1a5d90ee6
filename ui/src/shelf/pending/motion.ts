// The motion presets and rectangle animations that focus mode uses: a preset's full form or
// its reduced fade, and routines that resolve when their animation ends or is cancelled and
// do nothing on an element that cannot animate.
export interface MotionPreset {
  duration: number;
  easing: string;
  keyframes: { opacity?: number[]; transform?: string[] };
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

type PresetName = "focus" | "unfocus";

// The transform keyframes only mark that the preset flies between rectangles; the routines
// compute the real transforms.
const FULL: Record<PresetName, MotionPreset> = {
  focus: { duration: 320, easing: "cubic-bezier(.2,.8,.2,1)", keyframes: { transform: ["from", "none"], opacity: [0, 1] } },
  unfocus: { duration: 280, easing: "cubic-bezier(.2,.8,.2,1)", keyframes: { transform: ["none", "to"], opacity: [1, 0] } },
};

const REDUCED: Record<PresetName, MotionPreset> = {
  focus: { duration: 120, easing: "linear", keyframes: { opacity: [0, 1] } },
  unfocus: { duration: 120, easing: "linear", keyframes: { opacity: [1, 0] } },
};

export const FOCUS_BACKDROP_MS = 240;

export function motionPreset(name: PresetName, reduced: boolean): MotionPreset {
  return (reduced ? REDUCED : FULL)[name];
}

function run(element: Element, keyframes: Keyframe[], options: KeyframeAnimationOptions, signal?: AbortSignal): Promise<void> {
  if (typeof element.animate !== "function" || signal?.aborted) return Promise.resolve();
  const animation = element.animate(keyframes, options);
  signal?.addEventListener("abort", () => animation.cancel(), { once: true });
  return animation.finished.then(
    () => undefined,
    () => undefined,
  );
}

export function animateOpacity(
  element: Element,
  [from, to]: [number, number],
  duration: number,
  easing: string,
  signal?: AbortSignal,
): Promise<void> {
  return run(element, [{ opacity: from }, { opacity: to }], { duration, easing, fill: "forwards" }, signal);
}

function opacityFallback(element: Element, preset: MotionPreset, signal?: AbortSignal): Promise<void> {
  const [from, to] = [preset.keyframes.opacity?.[0] ?? 0, preset.keyframes.opacity?.at(-1) ?? 1];
  return run(element, [{ opacity: from }, { opacity: to }], { duration: preset.duration, easing: preset.easing, fill: "none" }, signal);
}

const ratio = (part: number, whole: number) => (whole === 0 ? 1 : part / whole);

// First half of a flip: the element starts where `from` is and settles where it stands.
export function animateFromRect(element: HTMLElement, from: Rect, to: Rect, preset: MotionPreset, signal?: AbortSignal): Promise<void> {
  if (!preset.keyframes.transform) return opacityFallback(element, preset, signal);
  const start = `translate(${from.left - to.left}px, ${from.top - to.top}px) scale(${ratio(from.width, to.width)}, ${ratio(from.height, to.height)})`;
  return run(
    element,
    [{ transform: start, transformOrigin: "top left" }, { transform: "none", transformOrigin: "top left" }],
    { duration: preset.duration, easing: preset.easing, fill: "none" },
    signal,
  );
}

// Second half: from wherever the element stands now into `to`, kept there at the end.
export function animateToRect(element: HTMLElement, from: Rect, to: Rect, preset: MotionPreset): Promise<void> {
  if (typeof element.animate !== "function") return Promise.resolve();
  const style = getComputedStyle(element);
  const transform = style.transform && style.transform !== "" ? style.transform : "none";
  const opacity = style.opacity === "" ? (preset.keyframes.opacity?.[0] ?? 1) : Number(style.opacity);
  for (const animation of element.getAnimations()) animation.cancel();
  const options: KeyframeAnimationOptions = { duration: preset.duration, easing: preset.easing, fill: "forwards" };
  if (!preset.keyframes.transform) {
    return run(element, [{ opacity }, { opacity: preset.keyframes.opacity?.at(-1) ?? 1 }], options);
  }
  const end = `translate(${to.left - from.left}px, ${to.top - from.top}px) scale(${ratio(to.width, from.width)}, ${ratio(to.height, from.height)})`;
  return run(
    element,
    [{ transform, transformOrigin: "top left" }, { transform: end, transformOrigin: "top left" }],
    options,
  );
}

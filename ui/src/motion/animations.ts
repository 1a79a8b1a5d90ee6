// Animation routines on the browser's own animation interface, shared by the canvas parts.
// Each resolves when its animation ends, finished or cancelled, and does nothing on an element
// that cannot animate. Where a preset lacks the keyframes a routine needs (the reduced forms
// are fades), the routine falls back to the preset's fade.
import type { MotionSpec } from "./presets";

function canAnimate(element: Element | null | undefined): element is Element {
  return !!element && typeof (element as Element).animate === "function";
}

function ended(animation: Animation, signal?: AbortSignal): Promise<void> {
  if (signal) {
    if (signal.aborted) animation.cancel();
    else signal.addEventListener("abort", () => animation.cancel(), { once: true });
  }
  return animation.finished.then(
    () => undefined,
    () => undefined,
  );
}

function timing(preset: MotionSpec, fill: FillMode): KeyframeAnimationOptions {
  return { duration: preset.duration, easing: preset.easing, fill };
}

const first = <T>(values: T[] | undefined, fallback: T): T => (values && values.length > 0 ? values[0] : fallback);
const last = <T>(values: T[] | undefined, fallback: T): T => (values && values.length > 0 ? values[values.length - 1] : fallback);

export function animateOpacity(
  element: Element,
  [from, to]: [number, number],
  duration: number,
  easing: string,
  signal?: AbortSignal,
): Promise<void> {
  if (!canAnimate(element)) return Promise.resolve();
  return ended(element.animate([{ opacity: from }, { opacity: to }], { duration, easing, fill: "forwards" }), signal);
}

function opacityFallback(element: Element, preset: MotionSpec, signal?: AbortSignal): Promise<void> {
  if (!canAnimate(element)) return Promise.resolve();
  const values = preset.keyframes.opacity ?? [0, 1];
  return ended(element.animate(values.map((opacity) => ({ opacity })), timing(preset, "none")), signal);
}

// A rectangle on screen, as getBoundingClientRect gives it.
export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const ratio = (a: number, b: number) => (b === 0 ? 1 : a / b);

// First half of a FLIP: the element, already at toRect, starts looking as if it were at fromRect.
export function animateFromRect(element: Element, fromRect: Box, toRect: Box, preset: MotionSpec, signal?: AbortSignal): Promise<void> {
  if (!preset.keyframes.transform) return opacityFallback(element, preset, signal);
  if (!canAnimate(element)) return Promise.resolve();
  const start =
    `translate(${fromRect.left - toRect.left}px, ${fromRect.top - toRect.top}px) ` +
    `scale(${ratio(fromRect.width, toRect.width)}, ${ratio(fromRect.height, toRect.height)})`;
  const frames: Keyframe[] = [
    { transform: start, transformOrigin: "top left" },
    { transform: "none", transformOrigin: "top left" },
  ];
  return ended(element.animate(frames, timing(preset, "none")), signal);
}

// Second half: the element, standing at fromRect, moves to look as if it were at toRect,
// starting from wherever a running animation has it now.
export function animateToRect(element: Element, fromRect: Box, toRect: Box, preset: MotionSpec): Promise<void> {
  if (!canAnimate(element)) return Promise.resolve();
  const style = getComputedStyle(element);
  const currentTransform = style.transform;
  const currentOpacity = style.opacity;
  for (const running of element.getAnimations?.() ?? []) running.cancel();
  if (!preset.keyframes.transform) {
    const from = currentOpacity === "" ? first(preset.keyframes.opacity, 1) : Number(currentOpacity);
    const frames = [{ opacity: from }, { opacity: last(preset.keyframes.opacity, 0) }];
    return ended(element.animate(frames, timing(preset, "forwards")));
  }
  const end =
    `translate(${toRect.left - fromRect.left}px, ${toRect.top - fromRect.top}px) ` +
    `scale(${ratio(toRect.width, fromRect.width)}, ${ratio(toRect.height, fromRect.height)})`;
  const frames: Keyframe[] = [
    { transform: currentTransform === "" ? "none" : currentTransform, transformOrigin: "top left" },
    { transform: end, transformOrigin: "top left" },
  ];
  return ended(element.animate(frames, timing(preset, "forwards")));
}

function stripIdentity(element: Element): void {
  element.removeAttribute("id");
  for (const name of element.getAttributeNames()) if (name.startsWith("data-")) element.removeAttribute(name);
  for (const child of element.children) stripIdentity(child);
}

// A copy of the source flies to the target's centre, shrinking and fading, then disappears.
export function flyGhost(source: Element, target: Element, preset: MotionSpec): Promise<void> {
  const { scale, transform, opacity } = preset.keyframes;
  if (!scale && !transform) return opacityFallback(source, preset);
  const ghost = source.cloneNode(true) as HTMLElement;
  if (!canAnimate(ghost)) return Promise.resolve();
  stripIdentity(ghost);
  ghost.classList.add("fly-ghost");
  ghost.setAttribute("aria-hidden", "true");
  ghost.setAttribute("inert", "");
  const from = source.getBoundingClientRect();
  const to = target.getBoundingClientRect();
  Object.assign(ghost.style, {
    position: "fixed",
    left: `${from.left}px`,
    top: `${from.top}px`,
    width: `${from.width}px`,
    height: `${from.height}px`,
    margin: "0",
    pointerEvents: "none",
    transformOrigin: "top left",
    zIndex: "100",
  });
  document.body.append(ghost);
  const dx = to.left + to.width / 2 - from.left;
  const dy = to.top + to.height / 2 - from.top;
  const frames: Keyframe[] = [
    { transform: "translate(0px, 0px) scale(1)", opacity: first(opacity, 1) },
    { transform: `translate(${dx}px, ${dy}px) scale(${last(scale, 0.2)})`, opacity: last(opacity, 0.3) },
  ];
  return ended(ghost.animate(frames, timing(preset, "both"))).finally(() => ghost.remove());
}

const PATH_STEPS = 32;

// The traveller follows the path from one fraction of its length to another.
export function travelAlongPath(path: SVGGeometryElement, traveller: Element, preset: MotionSpec): Promise<void> {
  const progress = preset.keyframes.pathProgress;
  if (!progress) return opacityFallback(traveller, preset);
  if (!canAnimate(traveller) || typeof path.getTotalLength !== "function" || typeof path.getPointAtLength !== "function") {
    return Promise.resolve();
  }
  const length = path.getTotalLength();
  const p0 = first(progress, 0);
  const p1 = last(progress, 1);
  const frames: Keyframe[] = [];
  for (let k = 0; k <= PATH_STEPS; k += 1) {
    const point = path.getPointAtLength(length * (p0 + ((p1 - p0) * k) / PATH_STEPS));
    frames.push({ transform: `translate(${point.x}px, ${point.y}px)`, offset: k / PATH_STEPS });
  }
  return ended(traveller.animate(frames, timing(preset, "both")));
}

const PULSE_RING = ["0 0 0 0 rgba(139, 92, 246, 0.4)", "0 0 0 6px rgba(139, 92, 246, 0.4)", "0 0 0 0 rgba(139, 92, 246, 0.4)"];

export function pulseElement(element: Element, preset: MotionSpec): Promise<void> {
  const { scale, boxShadow, opacity } = preset.keyframes;
  if (!scale && !boxShadow && opacity) return opacityFallback(element, preset);
  if (!canAnimate(element)) return Promise.resolve();
  const frames: Keyframe[] = scale
    ? scale.map((s) => ({ transform: `scale(${s})` }))
    : (boxShadow ?? PULSE_RING).map((shadow, index, all) => ({
        boxShadow: shadow,
        ...(boxShadow ? {} : { offset: index / (all.length - 1) }),
      }));
  return ended(element.animate(frames, timing(preset, "none")));
}

// A mark lands: the element scales and turns into place while its stroke draws itself.
export function stampMark(
  element: Element,
  stroke: Element | null,
  preset: MotionSpec,
  strokeDuration: number,
  signal?: AbortSignal,
): Promise<void> {
  const { scale, rotate, opacity } = preset.keyframes;
  if (!scale && !rotate) return opacityFallback(element, preset, signal);
  if (!canAnimate(element)) return Promise.resolve();
  const pose = (s: number, r: number, o: number): Keyframe => ({ transform: `scale(${s}) rotate(${r}deg)`, opacity: o });
  const frames = [
    pose(first(scale, 1), first(rotate, 0), first(opacity, 1)),
    pose(last(scale, 1), last(rotate, 0), last(opacity, 1)),
  ];
  const runs = [ended(element.animate(frames, timing(preset, "backwards")), signal)];
  if (canAnimate(stroke)) {
    const draw = stroke.animate([{ strokeDashoffset: 1 }, { strokeDashoffset: 0 }], {
      duration: strokeDuration,
      easing: "ease-out",
      fill: "backwards",
    });
    runs.push(ended(draw, signal));
  }
  return Promise.all(runs).then(() => undefined);
}

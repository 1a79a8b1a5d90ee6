// Stand-in for the shared animation routines of ui/src/motion/ (flyGhost, pulseElement,
// stampMark, travelAlongPath and the reduced-motion check): the coordinator replaces this file
// with them when the branches meet. Each does nothing where the element cannot animate.

const MERGE_RING = "rgba(139, 92, 246, 0.4)";

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

const canAnimate = (element: Element | null): element is HTMLElement | SVGElement =>
  element !== null && typeof (element as HTMLElement).animate === "function";

async function finished(animation: Animation): Promise<void> {
  try {
    await animation.finished;
  } catch {
    // Cancelled: the routine still ends.
  }
}

export async function fadeIn(element: Element | null, duration = 120): Promise<void> {
  if (!canAnimate(element)) return;
  await finished(element.animate({ opacity: [0, 1] }, { duration, easing: "linear" }));
}

export async function flyGhost(source: HTMLElement, target: HTMLElement): Promise<void> {
  if (!canAnimate(source)) return;
  const from = source.getBoundingClientRect();
  const to = target.getBoundingClientRect();
  const ghost = source.cloneNode(true) as HTMLElement;
  for (const element of [ghost, ...ghost.querySelectorAll("*")]) {
    for (const name of element.getAttributeNames()) {
      if (name.startsWith("data-") || name === "id") element.removeAttribute(name);
    }
  }
  ghost.classList.add("fly-ghost");
  ghost.setAttribute("aria-hidden", "true");
  ghost.inert = true;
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
  try {
    await finished(
      ghost.animate(
        [
          { transform: "translate(0px, 0px) scale(1)", opacity: 1 },
          { transform: `translate(${dx}px, ${dy}px) scale(0.2)`, opacity: 0.3 },
        ],
        { duration: 520, easing: "ease-in-out", fill: "both" },
      ),
    );
  } finally {
    ghost.remove();
  }
}

export async function pulseScale(element: Element | null): Promise<void> {
  if (!canAnimate(element)) return;
  await finished(element.animate({ transform: ["scale(1)", "scale(1.25)", "scale(1)"] }, { duration: 200, easing: "ease-out" }));
}

export async function pulseMerge(element: Element | null): Promise<void> {
  if (!canAnimate(element)) return;
  if (prefersReducedMotion()) return fadeIn(element);
  await finished(
    element.animate(
      [
        { boxShadow: `0 0 0 0 ${MERGE_RING}` },
        { boxShadow: `0 0 0 6px ${MERGE_RING}`, offset: 0.5 },
        { boxShadow: `0 0 0 0 ${MERGE_RING}` },
      ],
      { duration: 400, easing: "ease-out" },
    ),
  );
}

export async function stampMark(element: Element | null, stroke: Element | null, signal?: AbortSignal): Promise<void> {
  if (!canAnimate(element)) return;
  const stamp = element.animate(
    [
      { transform: "scale(1.8) rotate(-12deg)", opacity: 0 },
      { transform: "scale(1) rotate(0deg)", opacity: 1 },
    ],
    { duration: 280, easing: "cubic-bezier(.34,1.56,.64,1)", fill: "backwards" },
  );
  const draw = canAnimate(stroke)
    ? stroke.animate({ strokeDashoffset: [1, 0] }, { duration: 240, easing: "ease-out", fill: "backwards" })
    : null;
  signal?.addEventListener("abort", () => {
    stamp.cancel();
    draw?.cancel();
  });
  await Promise.all([finished(stamp), draw ? finished(draw) : undefined]);
}

export async function travelAlongPath(path: SVGPathElement, traveller: SVGElement): Promise<void> {
  if (!canAnimate(traveller) || typeof path.getTotalLength !== "function") return;
  const length = path.getTotalLength();
  const frames = Array.from({ length: 33 }, (_unused, k) => {
    const point = path.getPointAtLength((length * k) / 32);
    return { transform: `translate(${point.x}px, ${point.y}px)`, offset: k / 32 };
  });
  await finished(traveller.animate(frames, { duration: 700, easing: "ease-in-out", fill: "both" }));
}

// How a connector that was not there before shows itself: a branch draws on with its arrow
// last; a merge brings its target into view and sends a dot along its line to the item.
import { pulseElement, travelAlongPath } from "../motion/animations";
import { effects, motionPreset, prefersReducedMotion } from "../motion/presets";
import { bringThreadIntoView } from "../state/bringThreadIntoView";
import { findByData } from "../state/findByData";
import { MERGE_COLOR } from "./geometry";
import type { DrawnConnector } from "./measureConnectors";
import { pulseMergeRing } from "./mergePulse";

const TRAVELLER_R = 5;

function drawOn(group: SVGGElement, connector: DrawnConnector): void {
  const path = group.querySelector("path");
  const arrow = group.querySelector("polygon");
  if (!path || typeof path.animate !== "function") return;
  const length = connector.route.length;
  path.style.strokeDasharray = `${length}`;
  const { duration, easing, arrowFade } = effects.branchLine;
  const line = path.animate({ strokeDashoffset: [length, 0] }, { duration, easing });
  const clear = () => path.style.removeProperty("stroke-dasharray");
  line.finished.then(clear, clear);
  arrow?.animate({ opacity: [0, 1] }, { duration: arrowFade, easing: "linear", delay: duration - arrowFade, fill: "backwards" });
}

async function playMerge(group: SVGGElement, connector: DrawnConnector, target: string, reduced: boolean): Promise<void> {
  const path = group.querySelector("path");
  if (!reduced && path) {
    const traveller = document.createElementNS("http://www.w3.org/2000/svg", "circle");
    traveller.setAttribute("class", "merge-traveller");
    traveller.setAttribute("r", String(TRAVELLER_R));
    traveller.setAttribute("fill", MERGE_COLOR);
    group.append(traveller);
    try {
      await travelAlongPath(path, traveller, motionPreset("merge", false));
    } finally {
      traveller.remove();
    }
  }
  const window = findByData("data-window", target);
  const ring = (window && findByData("data-merge-id", connector.id, window)) ?? (window && window.querySelector("[data-thread-header]"));
  await pulseMergeRing(ring ?? null);
}

export function animateNewConnectors(svg: SVGSVGElement, fresh: DrawnConnector[], targets: Map<string, string>): void {
  const reduced = prefersReducedMotion();
  const groupOf = (id: string) =>
    [...svg.querySelectorAll<SVGGElement>("g[data-edge]")].find((group) => group.getAttribute("data-edge") === id);
  for (const connector of fresh) {
    const group = groupOf(connector.id);
    if (!group) continue;
    if (reduced) void pulseElement(group, motionPreset("branch", true));
    else if (connector.kind === "branch") drawOn(group, connector);
  }
  for (const connector of fresh) {
    const target = targets.get(connector.id);
    const group = groupOf(connector.id);
    if (connector.kind !== "merge" || !target || !group) continue;
    bringThreadIntoView(target);
    const window = findByData("data-window", target);
    (window && findByData("data-merge-id", connector.id, window))?.scrollIntoView({ block: "nearest", inline: "nearest" });
    void playMerge(group, connector, target, reduced);
  }
}

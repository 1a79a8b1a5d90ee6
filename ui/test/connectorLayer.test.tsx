// The connector layer on a stage whose elements report the rectangles of their frames: what it
// draws, when it draws again, and which connectors animate.
import { act, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ConnectorLayer } from "../src/connectors/ConnectorLayer";
import type { CanvasView } from "../src/records/records";
import { useCanvasStore } from "../src/state/canvasStore";
import { canvasOf, type ThreadSpec } from "./canvasFixture";
import { installFakeNative } from "./harness";

const store = () => useCanvasStore.getState();
let animations: { element: Element; keyframes: unknown; options: KeyframeAnimationOptions }[] = [];
let stageMeasured = 0;
let reducedMotion = false;

beforeEach(() => {
  animations = [];
  stageMeasured = 0;
  reducedMotion = false;
  vi.stubGlobal("matchMedia", () => ({ matches: reducedMotion, addEventListener: () => undefined, removeEventListener: () => undefined }));
  const animate = function (this: Element, keyframes: unknown, options: KeyframeAnimationOptions) {
    animations.push({ element: this, keyframes, options });
    return { finished: Promise.resolve(), cancel: () => undefined } as unknown as Animation;
  };
  Element.prototype.animate = animate as Element["animate"];
  Element.prototype.scrollIntoView = vi.fn();
  // Paths measure themselves as a straight line of 100 px along x.
  Object.assign(SVGElement.prototype, {
    getTotalLength: () => 100,
    getPointAtLength: (length: number) => ({ x: length, y: 0 }),
  });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this.hasAttribute("data-canvas-stage")) stageMeasured += 1;
    const [x, y, width, height] = (this.getAttribute("data-rect") ?? "0 0 0 0").split(" ").map(Number);
    return DOMRect.fromRect({ x, y, width, height });
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  delete (Element.prototype as Partial<Element>).animate;
  delete (SVGElement.prototype as Partial<SVGPathElement>).getTotalLength;
  delete (SVGElement.prototype as Partial<SVGPathElement>).getPointAtLength;
});

// Each thread's window at its stored frame, with a header and one 20 px block per block id.
function Windows() {
  const view = useCanvasStore((state) => state.view);
  return (
    <>
      {Object.entries(view?.data.manifest.ui ?? {}).map(([id, ui]) => (
        <div key={id} data-window={id} data-rect={`${ui.x} ${ui.y} ${ui.w} ${ui.h}`}>
          <div data-thread-header={id} data-rect={`${ui.x} ${ui.y} ${ui.w} 40`} />
          {view!.data.threads[id].messages[0].blocks.map((block, index) => (
            <div key={block.id} data-thread-id={id} data-block-id={block.id} data-rect={`${ui.x} ${ui.y! + 100 + index * 20} ${ui.w} 20`} />
          ))}
          {view!.data.threads[id].notes.merges.map((merge) => (
            <div key={merge.id} data-merge-id={merge.id} data-rect={`${ui.x} ${ui.y! + 300} ${ui.w} 20`} />
          ))}
        </div>
      ))}
    </>
  );
}

const frame = (x: number, y: number) => ({ x, y, w: 420, h: 520 });
const root: ThreadSpec = { id: "root", blocks: ["r1", "r2"], ui: frame(40, 40) };
const view = (specs: ThreadSpec[], revision: number): CanvasView => canvasOf(specs, revision);

function showStage(specs: ThreadSpec[]) {
  installFakeNative();
  store().openCanvas(view(specs, 1));
  return render(
    <div data-canvas-stage="" data-zoom="1">
      <ConnectorLayer />
      <Windows />
    </div>,
  );
}

const groups = (container: HTMLElement) =>
  [...container.querySelectorAll("g[data-edge]")].map((group) => `${group.getAttribute("data-kind")} ${group.getAttribute("data-edge")}`);

describe("ConnectorLayer", () => {
  it("draws what is there when the canvas opens at once, without animation", async () => {
    const { container } = showStage([root, { id: "kid", parent: ["root", "r2"], ui: frame(540, 40) }]);
    await waitFor(() => expect(groups(container)).toEqual(["branch kid"]));
    const group = container.querySelector("g[data-edge]")!;
    expect(group.querySelector("path")!.getAttribute("d")).toBe("M460,170 L492,170 Q500,170 500,162 L500,68 Q500,60 508,60 L531,60");
    expect(group.querySelector("polygon")!.getAttribute("points")).toBe("540,60 531,56 531,64");
    expect(group.querySelector("circle.connector-dot")!.getAttribute("cx")).toBe("460");
    expect(container.querySelector("svg.connectors")!.getAttribute("aria-hidden")).toBe("true");
    expect(animations).toEqual([]);
  });

  it("draws a new branch on, its arrow over the last 120 ms, and never again once seen", async () => {
    const { container } = showStage([root]);
    await waitFor(() => expect(stageMeasured).toBeGreaterThan(0));
    act(() => store().setView(view([root, { id: "kid", parent: ["root", "r1"], ui: frame(540, 40) }], 2)));
    await waitFor(() => expect(groups(container)).toEqual(["branch kid"]));
    const line = animations.find((entry) => entry.element.tagName === "path")!;
    expect(line.options).toMatchObject({ duration: 420, easing: "ease-out" });
    expect(animations.find((entry) => entry.element.tagName === "polygon")!.options).toMatchObject({ duration: 120, delay: 300 });

    // Hidden while its thread is in focus mode, then drawn again without animation.
    animations = [];
    act(() => store().setFocused("kid"));
    await waitFor(() => expect(groups(container)).toEqual([]));
    act(() => store().setFocused(null));
    await waitFor(() => expect(groups(container)).toEqual(["branch kid"]));
    expect(animations).toEqual([]);
  });

  it("sends a traveller along a new merge and brings its target into view", async () => {
    const target: ThreadSpec = { id: "t", ui: frame(1200, 40) };
    const { container } = showStage([root, target]);
    await waitFor(() => expect(stageMeasured).toBeGreaterThan(0));
    const merged = { ...target, merges: [{ id: "m1", source: { threadId: "root", blockId: "r1" } }] };
    act(() => store().setView(view([root, merged], 2)));
    await waitFor(() => expect(groups(container)).toEqual(["merge m1"]));
    expect(container.querySelector("g[data-edge] path")!.getAttribute("stroke-dasharray")).toBe("6 5");
    await waitFor(() => expect(animations.some((entry) => entry.element.classList.contains("merge-traveller"))).toBe(true));
    const traveller = animations.find((entry) => entry.element.classList.contains("merge-traveller"))!;
    expect(traveller.options).toMatchObject({ duration: 700, easing: "ease-in-out" });
    expect((traveller.keyframes as Keyframe[]).map((key) => key.transform).filter((_key, k) => k % 16 === 0)).toEqual([
      "translate(0px, 0px)",
      "translate(50px, 0px)",
      "translate(100px, 0px)",
    ]);
    expect(container.querySelector(".merge-traveller")).toBeNull();
    expect(Element.prototype.scrollIntoView).toHaveBeenCalled();
    await waitFor(() => expect(animations.some((entry) => entry.element.getAttribute("data-merge-id") === "m1")).toBe(true));
  });

  it("with reduced motion fades new connectors in and sends no traveller", async () => {
    reducedMotion = true;
    const target: ThreadSpec = { id: "t", ui: frame(1200, 40) };
    const { container } = showStage([root, target]);
    await waitFor(() => expect(stageMeasured).toBeGreaterThan(0));
    const merged = { ...target, merges: [{ id: "m1", source: { threadId: "root", blockId: "r1" } }] };
    act(() => store().setView(view([root, merged, { id: "kid", parent: ["root", "r2"], ui: frame(540, 600) }], 2)));
    await waitFor(() => expect(groups(container)).toEqual(["branch kid", "merge m1"]));
    await waitFor(() => expect(animations.some((entry) => entry.element.getAttribute("data-merge-id") === "m1")).toBe(true));
    const fades = animations.filter((entry) => entry.element.tagName === "g");
    expect(fades.map((entry) => [entry.element.getAttribute("data-edge"), entry.keyframes, entry.options])).toEqual([
      ["kid", [{ opacity: 0 }, { opacity: 1 }], { duration: 120, easing: "linear", fill: "none" }],
      ["m1", [{ opacity: 0 }, { opacity: 1 }], { duration: 120, easing: "linear", fill: "none" }],
    ]);
    expect(animations.some((entry) => ["path", "polygon", "circle"].includes(entry.element.tagName))).toBe(false);
    // The merge item only fades in its pulse.
    expect(animations.find((entry) => entry.element.getAttribute("data-merge-id") === "m1")!.keyframes).toEqual([{ opacity: 0 }, { opacity: 1 }]);
  });

  it("does not measure again for camera moves on the stage itself", async () => {
    const { container } = showStage([root]);
    await waitFor(() => expect(stageMeasured).toBe(1));
    const stage = container.querySelector<HTMLElement>("[data-canvas-stage]")!;
    stage.style.transform = "translate(10px, 10px) scale(2)";
    stage.setAttribute("data-zoom", "2");
    // A change inside a window after the camera move is what brings the next pass.
    container.querySelector("[data-window]")!.setAttribute("class", "moved");
    await waitFor(() => expect(stageMeasured).toBe(2));
    stage.style.transform = "translate(20px, 10px) scale(2)";
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    expect(stageMeasured).toBe(2);
  });
});

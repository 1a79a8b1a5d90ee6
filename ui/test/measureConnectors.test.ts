import { afterEach, describe, expect, it } from "vitest";

import type { Edge } from "../src/connectors/connectorEdges";
import { measureConnectors, serializeConnectors } from "../src/connectors/measureConnectors";
import { StageParts } from "../src/connectors/stageParts";

// A stage of elements whose screen rectangles are given (and can be moved); counts each
// element's measurements.
type Rect = [number, number, number, number];
const measured = new Map<Element, number>();
const rects = new Map<Element, Rect>();

function element(attributes: Record<string, string>, rect: Rect, children: Element[] = []): HTMLElement {
  const node = document.createElement("div");
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  rects.set(node, rect);
  node.getBoundingClientRect = () => {
    measured.set(node, (measured.get(node) ?? 0) + 1);
    const [left, top, width, height] = rects.get(node)!;
    return DOMRect.fromRect({ x: left, y: top, width, height });
  };
  node.append(...children);
  return node;
}

const stages: StageParts[] = [];
function partsOf(stage: Element): StageParts {
  const parts = new StageParts(stage);
  stages.push(parts);
  return parts;
}
const measure = (stage: Element, edges: Edge[], hidden: ReadonlySet<string> = new Set()) => measureConnectors(partsOf(stage), edges, hidden);

// A window in screen pixels at zoom 2 with the stage's origin at (100, 50): header at the top
// (middle 20 world px below the window's top), message list from 40 to 240 world px.
function window(threadId: string, x: number, y: number, blocks: [string, number][] = [], extra: Element[] = [], scroll = true) {
  const sx = 100 + x * 2;
  const sy = 50 + y * 2;
  const content = blocks.map(([blockId, top]) =>
    element({ "data-thread-id": threadId, "data-block-id": blockId }, [sx, sy + top * 2, 840, 40]),
  );
  return element({ "data-window": threadId }, [sx, sy, 840, 1040], [
    element({ "data-thread-header": threadId }, [sx, sy, 840, 80]),
    scroll ? element({ "data-window-scroll": threadId }, [sx, sy + 80, 840, 400], [...content, ...extra]) : element({}, [0, 0, 0, 0], content),
  ]);
}

function stage(...windows: Element[]): HTMLElement {
  const node = element({ "data-canvas-stage": "", "data-zoom": "2" }, [100, 50, 0, 0], windows);
  document.body.append(node);
  return node;
}

afterEach(() => {
  for (const parts of stages.splice(0)) parts.disconnect();
  document.body.replaceChildren();
  measured.clear();
  rects.clear();
});

const branch = (child: string, blockId: string, lane = 0): Edge => ({
  kind: "branch", id: child, parent: "p", child, blockId, color: "#123456", lane, lanes: 1,
});

describe("measureConnectors", () => {
  it.each([
    ["a block in view starts at its middle", 100, 110],
    ["a block scrolled above the list holds 8 inside its top", -60, 48],
    ["a block scrolled below the list holds 8 inside its bottom", 400, 232],
    ["a block that is not shown starts at the header's middle", null, 20],
  ])("%s", (_name, blockTop, startY) => {
    const blocks: [string, number][] = blockTop === null ? [] : [["b1", blockTop]];
    const root = stage(window("p", 0, 0, blocks), window("c", 500, 0));
    const [connector] = measure(root, [branch("c", "b1")]);
    expect(connector.start).toEqual({ x: 420, y: startY });
    expect(connector.route.tip).toEqual({ x: 500, y: 20 });
  });

  it("starts a collapsed parent's connector at the block's own middle, without a list to hold it", () => {
    const root = stage(window("p", 0, 0, [["b1", 600]], [], false), window("c", 500, 0));
    expect(measure(root, [branch("c", "b1")])[0].start).toEqual({ x: 420, y: 610 });
  });

  it("ends a merge at its item in the target, pinned to the target's list, else at the header", () => {
    const item = element({ "data-merge-id": "m1" }, [100 + 1000 * 2, 50 + 300 * 2, 840, 40]);
    const root = stage(window("p", 0, 0, [["b1", 100]]), window("t", 1000, 0, [], [item]));
    const merge = (id: string): Edge => ({ kind: "merge", id, source: { threadId: "p", blockId: "b1" }, target: "t", lane: 3 });
    const [toItem, toHeader] = measure(root, [merge("m1"), merge("m2")]);
    expect(toItem).toMatchObject({ kind: "merge", color: "#8b5cf6", start: { x: 420, y: 110 }, route: { tip: { x: 1000, y: 232 } } });
    expect(toHeader.route.tip).toEqual({ x: 1000, y: 20 });
  });

  it("keeps the connectors of windows that stayed and routes again those of a window that moved", () => {
    const edges = [branch("c", "b1"), branch("d", "b1", 1)];
    const d = window("d", 500, 600);
    const parts = partsOf(stage(window("p", 0, 0, [["b1", 100]]), window("c", 500, 0), d));
    const first = measureConnectors(parts, edges, new Set());
    // Nothing moved: the very same list, and so the very same text.
    expect(measureConnectors(parts, edges, new Set())).toBe(first);
    expect(serializeConnectors(measureConnectors(parts, [...edges], new Set()))).toBe(serializeConnectors(first));
    // The window moves down by 100 world px, with all that is in it.
    for (const node of [d, ...d.querySelectorAll("*")]) {
      const [left, top, width, height] = rects.get(node)!;
      rects.set(node, [left, top + 200, width, height]);
    }
    const [c2, d2] = measureConnectors(parts, edges, new Set());
    expect(c2).toBe(first[0]);
    expect(first[1].route.tip).toEqual({ x: 500, y: 620 });
    expect(d2.route.tip).toEqual({ x: 500, y: 720 });
    expect(serializeConnectors([d2])).not.toBe(serializeConnectors([first[1]]));
  });

  it("skips edges of hidden threads and of windows that are not there, measuring each element once", () => {
    const root = stage(window("p", 0, 0, [["b1", 100]]), window("c", 500, 0), window("d", 500, 600));
    const edges = [branch("c", "b1"), branch("d", "b1", 1), branch("gone", "b1", 2)];
    const parts = partsOf(root);
    expect(measureConnectors(parts, edges, new Set(["d"])).map((connector) => connector.id)).toEqual(["c"]);
    expect(Math.max(...measured.values())).toBe(1);
    const text = serializeConnectors(measureConnectors(parts, edges, new Set()));
    expect(text.split("\n")).toHaveLength(2);
    expect(text.split("\n")[0]).toBe("c|branch|#123456|M420,110 L452,110 Q460,110 460,102 L460,28 Q460,20 468,20 L491,20|500,20|420,110");
  });

  // The lookups are kept between passes; a change to the stage, even in the same task as the
  // pass, is seen by the next one exactly when it can change what a lookup finds.
  const block = (blockId: string, top: number) => element({ "data-thread-id": "p", "data-block-id": blockId }, [100, 50 + top * 2, 840, 40]);
  const list = (parent: Element) => parent.querySelector("[data-window-scroll]")!;
  it.each<[string, (parent: Element) => void, number, boolean]>([
    ["text streaming into the list", (parent) => list(parent).append(element({}, [0, 0, 0, 0]), "more text"), 20, true],
    ["the anchor block appearing", (parent) => list(parent).append(block("b2", 150)), 160, false],
    ["the anchor block nested in new content", (parent) => list(parent).append(element({}, [0, 0, 0, 0], [block("b2", 150)])), 160, false],
    ["the blocks replaced by new ones", (parent) => list(parent).replaceChildren(block("b1", 60), block("b2", 150)), 160, false],
    ["the anchor's id set on another block", (parent) => list(parent).firstElementChild!.setAttribute("data-block-id", "b2"), 110, false],
    ["a block taken away", (parent) => list(parent).firstElementChild!.remove(), 20, false],
  ])("after %s", (_name, change, startY, kept) => {
    const parent = window("p", 0, 0, [["b1", 100]]);
    const parts = partsOf(stage(parent, window("c", 500, 0)));
    expect(measureConnectors(parts, [branch("c", "b2")], new Set())[0].start.y).toBe(20);
    const generation = parts.generation;
    change(parent);
    expect(measureConnectors(parts, [branch("c", "b2")], new Set())[0].start.y).toBe(startY);
    expect(parts.generation === generation).toBe(kept);
  });

  it("stops pinning to a list that loses its mark, and drops the edges of a window taken away", () => {
    const parent = window("p", 0, 0, [["b1", 300]]);
    const child = window("c", 500, 0);
    const root = stage(parent, child);
    const parts = partsOf(root);
    expect(measureConnectors(parts, [branch("c", "b1")], new Set())[0].start.y).toBe(232);
    list(parent).removeAttribute("data-window-scroll");
    expect(measureConnectors(parts, [branch("c", "b1")], new Set())[0].start.y).toBe(310);
    child.remove();
    expect(measureConnectors(parts, [branch("c", "b1")], new Set())).toEqual([]);
    root.append(child);
    expect(measureConnectors(parts, [branch("c", "b1")], new Set())).toHaveLength(1);
  });
});

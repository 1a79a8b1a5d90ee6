// The start graph: grown alike from the same seed, its back layer from a derived seed, the
// front's loose hubs clear of the panel, a dropped hub kept inside, resizing, and the element
// with its pointer handling.
import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { StartGraph } from "../src/start/StartGraph";
import { backSeed, growBack, growFront, hitTest, mulberry32, releaseNode, resize, step } from "../src/start/graph";
import "./harness";

const snapshot = (seed: number, grow = growFront) => {
  const graph = grow(seed, 1280, 800);
  return { nodes: graph.nodes.map(({ nb, ...node }) => ({ ...node, nb: [...nb] })), edges: graph.edges, clusters: graph.clusters };
};

describe("growing a layer", () => {
  it("gives the same graph for the same seed and another for another seed", () => {
    expect(snapshot(42)).toEqual(snapshot(42));
    expect(snapshot(42, growBack)).toEqual(snapshot(42, growBack));
    expect(snapshot(43)).not.toEqual(snapshot(42));
  });

  it("draws the known mulberry32 sequence and derives the back seed modulo 2^32", () => {
    // The reference form of the generator, whose state grows past 32 bits between calls.
    const first = (seed: number) => {
      const rnd = mulberry32(seed);
      return [rnd(), rnd(), rnd()].map((value) => Math.round(value * 1e9));
    };
    expect(first(1)).toEqual([627073941, 2735721, 527447040]);
    expect(first(0xffffffff).slice(0, 2)).toEqual([896422614, 189478257]);
    expect(backSeed(1)).toBe(36);
    expect(backSeed(0xffffffff)).toBe((0xffffffff * 31 + 5) % 2 ** 32);
  });

  it("has eight front and seven back hubs first, and keeps the front's loose hubs out of the panel", () => {
    for (let seed = 0; seed < 40; seed += 1) {
      const front = growFront(seed * 2654435761, 1280, 800);
      expect(front.clusters.map((cluster) => cluster[0])).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
      const clustered = new Set(front.clusters.flat());
      const loose = front.nodes.filter((node, index) => node.hub && !clustered.has(index));
      expect(loose.length).toBeGreaterThanOrEqual(3);
      for (const node of loose) {
        const [fx, fy] = [node.ax / 1280, node.ay / 800];
        expect(fx > 0.3 && fx < 0.7 && fy > 0.25 && fy < 0.75, `seed ${seed}: loose hub at ${fx}, ${fy}`).toBe(false);
      }
      expect(growBack(backSeed(seed), 1280, 800).clusters).toHaveLength(7);
    }
  }, 60_000);

  it("sizes a layer of no size as 1280 by 800", () => {
    const graph = growFront(7, 0, Number.NaN);
    expect([graph.W, graph.H]).toEqual([1280, 800]);
  });
});

describe("moving the graph", () => {
  it("gives a hub dropped at the very edge an anchor 16 px inside", () => {
    const graph = growFront(5, 1000, 600);
    graph.nodes[0].x = -40;
    graph.nodes[0].y = 700;
    releaseNode(graph, 0);
    expect([graph.nodes[0].ax, graph.nodes[0].ay]).toEqual([16, 584]);
    const leaf = graph.nodes.findIndex((node) => !node.hub);
    const before = [graph.nodes[leaf].ax, graph.nodes[leaf].ay];
    graph.nodes[leaf].x = -40;
    releaseNode(graph, leaf);
    expect([graph.nodes[leaf].ax, graph.nodes[leaf].ay]).toEqual(before);
  });

  it("holds the dragged node on the pointer and scales positions and anchors on resize", () => {
    const graph = growFront(9, 1000, 500);
    step(graph, 1000, { x: 300, y: 200 }, 3, true);
    expect([graph.nodes[3].x, graph.nodes[3].y, graph.nodes[3].vx]).toEqual([300, 200, 0]);
    expect(hitTest(graph, { x: 300, y: 200 })).toBe(3);
    expect(hitTest(graph, null)).toBeNull();

    const hub = { ...graph.nodes[0] };
    resize(graph, 2000, 250);
    expect([graph.nodes[0].x, graph.nodes[0].y, graph.nodes[0].ax, graph.nodes[0].ay]).toEqual([hub.x * 2, hub.y / 2, hub.ax * 2, hub.ay / 2]);
    resize(graph, 0, 400);
    expect([graph.W, graph.H]).toEqual([2000, 250]);
  });

  it("keeps every node within the speed cap and finite, even for nodes on top of each other", () => {
    const graph = growBack(3, 800, 600);
    graph.nodes[1].x = graph.nodes[0].x;
    graph.nodes[1].y = graph.nodes[0].y;
    for (let t = 0; t < 50; t += 1) step(graph, t * 16, null, null, true);
    for (const node of graph.nodes) {
      expect(Math.hypot(node.vx, node.vy)).toBeLessThanOrEqual(4 + 1e-9);
      expect(Number.isFinite(node.x + node.y)).toBe(true);
    }
  });
});

describe("StartGraph", () => {
  let reduced = true;
  beforeEach(() => {
    reduced = true;
    // jsdom has no pointer events; mouse events carry the same coordinates.
    vi.stubGlobal("PointerEvent", class extends MouseEvent {});
    vi.stubGlobal("matchMedia", (query: string) => ({
      matches: query === "(prefers-reduced-motion: reduce)" && reduced,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    }));
  });
  afterEach(() => vi.unstubAllGlobals());

  function mount(inert = false) {
    const view = render(<StartGraph seed={11} inert={inert} />);
    const root = view.container.querySelector<HTMLElement>("[data-start-graph]")!;
    // jsdom lays nothing out: the element is 1280 by 800 at the page's origin.
    const graph = growFront(11, 1280, 800);
    return { view, root, graph };
  }

  it("draws two hidden canvases sized by the device pixel ratio", () => {
    vi.stubGlobal("devicePixelRatio", 2);
    const { root } = mount();
    expect(root.className).toBe("start-graph");
    const canvases = [...root.querySelectorAll("canvas")];
    expect(canvases.map((canvas) => [canvas.className, canvas.getAttribute("aria-hidden"), canvas.width, canvas.height])).toEqual([
      ["start-graph-back", "true", 2560, 1600],
      ["start-graph-front", "true", 2560, 1600],
    ]);
    expect(root.dataset.hover).toBe("");
    expect(root.dataset.dragging).toBe("");
  });

  it("lights a hovered dot, drags it under reduced motion and lets go when the window loses focus", () => {
    const { root, graph } = mount();
    const node = graph.nodes[0];
    fireEvent.pointerMove(root, { clientX: node.x, clientY: node.y });
    expect(root.dataset.hover).toBe("0");
    expect(root.style.cursor).toBe("grab");
    fireEvent.pointerDown(root, { clientX: node.x, clientY: node.y, button: 0 });
    expect(root.dataset.dragging).toBe("true");
    expect(root.style.cursor).toBe("grabbing");
    fireEvent.pointerMove(window, { clientX: 640, clientY: 400 });
    act(() => window.dispatchEvent(new Event("blur")));
    expect(root.dataset.dragging).toBe("");
    expect(root.dataset.hover).toBe("");
    expect(root.style.cursor).toBe("");
  });

  it("ignores the pointer while inert and ends a drag when it becomes inert", () => {
    const { view, root, graph } = mount();
    const node = graph.nodes[2];
    fireEvent.pointerDown(root, { clientX: node.x, clientY: node.y, button: 0 });
    expect(root.dataset.dragging).toBe("true");
    view.rerender(<StartGraph seed={11} inert />);
    expect(root.dataset.dragging).toBe("");
    fireEvent.pointerMove(root, { clientX: node.x, clientY: node.y });
    fireEvent.pointerDown(root, { clientX: node.x, clientY: node.y, button: 0 });
    expect(root.dataset.hover).toBe("");
    expect(root.dataset.dragging).toBe("");
  });

  it("runs frames while motion is allowed and stops them when removed", () => {
    reduced = false;
    const requests = vi.spyOn(window, "requestAnimationFrame");
    const cancels = vi.spyOn(window, "cancelAnimationFrame");
    const { view } = mount();
    expect(requests).toHaveBeenCalled();
    view.unmount();
    expect(cancels).toHaveBeenCalled();
  });
});

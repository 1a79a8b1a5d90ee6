import { act } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { installWindowsInView, IN_VIEW_ATTRIBUTE, windowsInView } from "../../src/canvas/windowsInView";
import type { Frame } from "../../src/records/records";
import { setViewportSize } from "../../src/state/cameraMotion";
import { useCameraStore } from "../../src/state/cameraStore";
import { useCanvasStore } from "../../src/state/canvasStore";
import { canvasView } from "../harness";

describe("windowsInView", () => {
  const frames = new Map<string, Frame>([
    ["left", { x: 0, y: 0, w: 400, h: 500 }],
    ["right", { x: 1200, y: 0, w: 400, h: 500 }],
    ["below", { x: 0, y: 900, w: 400, h: 500 }],
  ]);
  const size = { w: 1000, h: 800 };
  it.each([
    ["the camera at the origin shows what starts inside", { x: 0, y: 0, zoom: 1 }, ["left"]],
    ["an edge that only touches the view is not in it", { x: -1600, y: 0, zoom: 1 }, []],
    ["one pixel of a window is in view", { x: -1599, y: 0, zoom: 1 }, ["right"]],
    ["panned down, the window below comes in", { x: 0, y: -400, zoom: 1 }, ["left", "below"]],
    ["zoomed out, the view holds all three", { x: 0, y: 0, zoom: 0.5 }, ["left", "right", "below"]],
  ])("%s", (_name, camera, shown) => {
    expect([...windowsInView(frames, camera, size)].sort()).toEqual([...shown].sort());
  });
});

describe("the mark on the stage's windows", () => {
  let remove = () => undefined as void;
  afterEach(() => {
    remove();
    document.body.replaceChildren();
    setViewportSize({ w: 0, h: 0 });
  });

  it("follows the camera at once and marks a window as it comes in", async () => {
    const view = canvasView(1, { a: [], b: [] });
    view.data.manifest.ui.a = { color: "#999999", collapsed: false, x: 0, y: 0, w: 420, h: 520 };
    view.data.manifest.ui.b = { color: "#999999", collapsed: false, x: 2000, y: 0, w: 420, h: 520 };
    act(() => useCanvasStore.getState().openCanvas(view));
    useCameraStore.getState().setCamera({ x: 0, y: 0, zoom: 1 });
    setViewportSize({ w: 1000, h: 800 });
    const stage = document.createElement("div");
    stage.innerHTML = `<svg></svg><div data-window="a"></div>`;
    document.body.append(stage);
    const installed = installWindowsInView(stage);
    remove = installed.remove;
    const marked = () => [...stage.querySelectorAll(`[${IN_VIEW_ATTRIBUTE}]`)].map((element) => element.getAttribute("data-window"));
    expect(marked()).toEqual(["a"]);
    const b = document.createElement("div");
    b.setAttribute("data-window", "b");
    stage.append(b);
    useCameraStore.getState().setCamera({ x: -1800, y: 0, zoom: 1 });
    expect(marked()).toEqual(["b"]);
    useCameraStore.getState().setCamera({ x: -100, y: 0, zoom: 1 });
    await Promise.resolve();
    expect(marked()).toEqual(["a"]);
  });
});

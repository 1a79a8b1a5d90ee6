// The canvas layer over a fake native side: the camera kept per canvas, pans that render
// nothing, and windows moved and resized with the pointer.
import { act, fireEvent, render, waitFor } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { CanvasView, ThreadUi, ViewPrefs } from "../../src/records/records";
import { CanvasScreen } from "../../src/screens/CanvasScreen";
import { useCameraStore } from "../../src/state/cameraStore";
import { useCanvasStore } from "../../src/state/canvasStore";
import { deferred, type Handler } from "../fakeNative";
import { canvasView, commandsCalled, installFakeNative, settle } from "../harness";
import { installPointerEvents, pointer } from "./pointer";

const state = () => useCanvasStore.getState();
const camera = () => useCameraStore.getState();

beforeEach(() => {
  installPointerEvents();
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener: () => undefined, removeEventListener: () => undefined }));
});

afterEach(() => {
  vi.useRealTimers();
});

function viewWith(ui: Record<string, Partial<ThreadUi>>, revision = 1): CanvasView {
  const view = canvasView(revision, Object.fromEntries(Object.keys(ui).map((id) => [id, []])));
  for (const [id, entry] of Object.entries(ui)) view.data.manifest.ui[id] = { color: "#999999", collapsed: false, ...entry };
  return view;
}

async function openCanvas(view: CanvasView, handlers: Record<string, Handler>, prefs: ViewPrefs | null = { mapOpen: false, viewport: null }) {
  const native = installFakeNative({ view_prefs_get: () => prefs, viewport_set: () => null, ...handlers });
  act(() => state().openCanvas(view));
  const screen = render(<CanvasScreen />);
  await act(() => settle(native));
  return { native, ...screen };
}

describe("the camera of a canvas", () => {
  it("takes the stored viewport as it is and the map flag", async () => {
    await openCanvas(viewWith({ a: { x: 0, y: 0, w: 420, h: 520 } }), {}, { mapOpen: true, viewport: { x: 3.5, y: -7, zoom: 2.5 } });
    expect(camera().camera).toEqual({ x: 3.5, y: -7, zoom: 2.5 });
    expect(state().mapOpen).toBe(true);
    const stage = document.querySelector<HTMLElement>("[data-canvas-stage]")!;
    expect(stage.style.transform).toBe("translate(3.5px, -7px) scale(2.5)");
    expect(stage.getAttribute("data-zoom")).toBe("2.5");
  });

  it.each([
    ["zoom 0", { x: 1, y: 2, zoom: 0 }],
    ["a negative zoom", { x: 1, y: 2, zoom: -1 }],
    ["a missing coordinate", { x: 1, zoom: 1 }],
  ])("replaces a stored viewport with %s by the home camera on the main tree's first window", async (_, viewport) => {
    const view = viewWith({ main: { x: 100, y: 200, w: 420, h: 520 } });
    await openCanvas(view, {}, { mapOpen: false, viewport: viewport as ViewPrefs["viewport"] });
    expect(camera().camera).toEqual({ x: -60, y: -160, zoom: 1 });
  });

  it("saves once after twenty changes within 400 ms, with the last camera", async () => {
    const { native } = await openCanvas(viewWith({ a: {} }), {});
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    for (let i = 1; i <= 20; i += 1) {
      act(() => camera().setCamera({ x: i, y: -i, zoom: 1 }));
      vi.advanceTimersByTime(15);
    }
    vi.advanceTimersByTime(400);
    vi.useRealTimers();
    await act(() => settle(native));
    const saves = native.calls.filter((call) => call.cmd === "viewport_set");
    expect(saves).toEqual([{ cmd: "viewport_set", args: { viewport: { x: 20, y: -20, zoom: 1 } } }]);
  });
});

describe("opening a canvas of many windows", () => {
  it("shows no window before its own camera is in place, then the windows in view under it, and the others in the tasks after", async () => {
    // Six columns by five rows; a 1024 x 768 view at the origin shows three columns of two rows.
    const ui = Object.fromEntries(
      Array.from({ length: 30 }, (_, n) => [`t${n}`, { x: (n % 6) * 440, y: Math.floor(n / 6) * 540, w: 420, h: 520 }]),
    );
    const prefs = deferred<ViewPrefs>();
    const native = installFakeNative({ view_prefs_get: () => prefs.promise, viewport_set: () => null });
    // The canvas shown before looked far away from these windows.
    act(() => camera().setCamera({ x: -20000, y: -20000, zoom: 1 }));
    act(() => state().openCanvas(viewWith(ui)));
    const { container } = render(<CanvasScreen />);
    const stage = container.querySelector("[data-canvas-stage]")!;
    const shown = () => [...stage.querySelectorAll("[data-window]")].map((element) => element.getAttribute("data-window")).sort();
    // The windows of the first commit that has any, with the camera the stage then carried.
    let first: { windows: (string | null)[]; transform: string } | null = null;
    const watch = new MutationObserver(() => {
      if (first === null && shown().length > 0) first = { windows: shown(), transform: (stage as HTMLElement).style.transform };
    });
    watch.observe(stage, { childList: true, subtree: true });
    await act(() => settle(native));
    expect(shown()).toEqual([]);
    await act(async () => {
      prefs.resolve({ mapOpen: false, viewport: { x: 0, y: 0, zoom: 1 } });
      await settle(native);
    });
    await waitFor(() => expect(shown()).toHaveLength(30));
    watch.disconnect();
    expect(first).toEqual({ windows: ["t0", "t1", "t2", "t6", "t7", "t8"], transform: "translate(0px, 0px) scale(1)" });
  });
});

describe("the viewport", () => {
  it("pans by dragging the grid without rendering anything or waking the canvas store's readers", async () => {
    await openCanvas(viewWith({ a: { x: 0, y: 0, w: 420, h: 520 } }), {});
    let commits = 0;
    const { unmount } = render(
      <Profiler id="canvas" onRender={() => (commits += 1)}>
        <CanvasScreen />
      </Profiler>,
    );
    const before = commits;
    // Every change of the canvas store runs every window's selectors.
    let canvasChanges = 0;
    const unsubscribe = useCanvasStore.subscribe(() => (canvasChanges += 1));
    const viewport = document.querySelectorAll<HTMLElement>("[data-canvas-viewport]")[1];
    const start = camera().camera;
    act(() => {
      viewport.dispatchEvent(pointer("pointerdown", 100, 100));
      for (let step = 1; step <= 10; step += 1) viewport.dispatchEvent(pointer("pointermove", 100 + step * 5, 100 + step * 2));
      viewport.dispatchEvent(pointer("pointerup", 150, 120));
    });
    expect(camera().camera).toEqual({ x: start.x + 50, y: start.y + 20, zoom: start.zoom });
    expect(commits).toBe(before);
    expect(canvasChanges).toBe(0);
    unsubscribe();
    expect(document.documentElement.hasAttribute("data-canvas-gesture")).toBe(false);
    unmount();
  });

  it("pans with a plain wheel on the grid, not over a window, and zooms with Ctrl over a window", async () => {
    await openCanvas(viewWith({ a: { x: 0, y: 0, w: 420, h: 520 } }), {});
    act(() => camera().setCamera({ x: 0, y: 0, zoom: 1 }));
    const viewport = document.querySelector<HTMLElement>("[data-canvas-viewport]")!;
    const windowElement = document.querySelector<HTMLElement>("[data-window]")!;
    act(() => void fireEvent.wheel(viewport, { deltaX: 10, deltaY: 30 }));
    expect(camera().camera).toEqual({ x: -10, y: -30, zoom: 1 });
    act(() => void fireEvent.wheel(windowElement, { deltaY: 30 }));
    expect(camera().camera).toEqual({ x: -10, y: -30, zoom: 1 });
    act(() => void fireEvent.wheel(windowElement, { deltaY: -100, ctrlKey: true, clientX: 0, clientY: 0 }));
    expect(camera().camera.zoom).toBeCloseTo(1.2, 12);
  });

  it("undoes any scroll of the viewport, leaving the camera where it was", async () => {
    await openCanvas(viewWith({ a: {} }), {});
    act(() => camera().setCamera({ x: 12, y: 34, zoom: 1 }));
    const viewport = document.querySelector<HTMLElement>("[data-canvas-viewport]")!;
    viewport.scrollTop = 560;
    viewport.scrollLeft = 80;
    act(() => void viewport.dispatchEvent(new Event("scroll")));
    expect([viewport.scrollTop, viewport.scrollLeft]).toEqual([0, 0]);
    expect(camera().camera).toEqual({ x: 12, y: 34, zoom: 1 });
  });

  it("zooms with a pinch from the zoom it started at, ignoring a scale of 0 or not a number", async () => {
    await openCanvas(viewWith({ a: {} }), {});
    act(() => camera().setCamera({ x: 0, y: 0, zoom: 0.5 }));
    const viewport = document.querySelector<HTMLElement>("[data-canvas-viewport]")!;
    const gesture = (type: string, scale?: number) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperties(event, { scale: { value: scale }, clientX: { value: 0 }, clientY: { value: 0 } });
      act(() => void viewport.dispatchEvent(event));
      return event;
    };
    expect(gesture("gesturestart", 1).defaultPrevented).toBe(true);
    gesture("gesturechange", 1.5);
    expect(camera().camera.zoom).toBeCloseTo(0.75, 10);
    gesture("gesturechange", 0);
    gesture("gesturechange", Number.NaN);
    expect(camera().camera.zoom).toBeCloseTo(0.75, 10);
    gesture("gesturechange", 3);
    expect(camera().camera.zoom).toBe(1.5);
  });
});

describe("moving and resizing a window", () => {
  const stored = { x: 40, y: 40, w: 420, h: 520 };

  function windowElement() {
    return document.querySelector<HTMLElement>('[data-window="a"]')!;
  }

  function drag(handle: Element, dx: number, dy: number) {
    act(() => {
      handle.dispatchEvent(pointer("pointerdown", 200, 200));
      window.dispatchEvent(pointer("pointermove", 200 + dx, 200 + dy));
      window.dispatchEvent(pointer("pointerup", 200 + dx, 200 + dy));
    });
  }

  const framesSent = (native: { calls: { cmd: string; args: Record<string, unknown> }[] }) =>
    native.calls.filter((call) => call.cmd === "thread_set_frames").map((call) => call.args.frames);

  it("sends nothing for a drag that rounds to where it started", async () => {
    const { native } = await openCanvas(viewWith({ a: stored }), {});
    drag(windowElement().querySelector('[aria-label="Move window"]')!, 0.3, -0.3);
    await act(() => settle(native));
    expect(commandsCalled(native)).not.toContain("thread_set_frames");
  });

  it("moves twice the screen distance at zoom 0.5 and saves the rounded frame", async () => {
    const saved = viewWith({ a: { x: 241, y: 40, w: 420, h: 520 } }, 2);
    const { native } = await openCanvas(viewWith({ a: stored }), { thread_set_frames: () => saved });
    act(() => camera().setCamera({ x: 0, y: 0, zoom: 0.5 }));
    drag(windowElement().querySelector('[aria-label="Move window"]')!, 100.4, 0);
    await act(() => settle(native));
    expect(framesSent(native)).toEqual([[{ threadId: "a", frame: { x: 241, y: 40, w: 420, h: 520 } }]]);
    expect(state().view!.revision).toBe(2);
  });

  it("stops resizing at 280 × 200", async () => {
    const { native } = await openCanvas(viewWith({ a: stored }), { thread_set_frames: () => viewWith({ a: { ...stored, w: 280, h: 200 } }, 2) });
    drag(windowElement().querySelector(".window-resize")!, -1000, -1000);
    await act(() => settle(native));
    expect(framesSent(native)).toEqual([[{ threadId: "a", frame: { ...stored, w: 280, h: 200 } }]]);
  });

  it("goes back to the stored frame when the save fails", async () => {
    const { native } = await openCanvas(viewWith({ a: stored }), {
      thread_set_frames: () => {
        throw "io: disk full";
      },
    });
    drag(windowElement().querySelector(".window-resize")!, 100, 50);
    expect(windowElement().style.width).toBe("520px");
    await act(() => settle(native));
    expect(state().banner).toBe("io: disk full");
    expect(windowElement().style.width).toBe("420px");
  });
});

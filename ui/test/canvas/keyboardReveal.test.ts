import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installKeyboardReveal, shiftIntoSpan } from "../../src/canvas/keyboardReveal";
import { useCameraStore } from "../../src/state/cameraStore";
import { addHtml, clearScene, placeAt } from "../dropScene";
import { installPointerEvents, pointer } from "./pointer";

describe("shiftIntoSpan", () => {
  const visible = { start: 0, end: 1000 };
  it.each([
    ["a span wholly inside stays, even close to the edge", { start: 4, end: 100 }, 0],
    ["a span touching both edges exactly stays", { start: 0, end: 1000 }, 0],
    ["a span past the start comes in to the margin", { start: -50, end: 50 }, 66],
    ["a span past the end comes back to the margin", { start: 950, end: 1040 }, -56],
    ["a span wholly past the end comes in", { start: 1200, end: 1300 }, -316],
    ["a span longer than the visible room shows its start", { start: 300, end: 1400 }, -284],
  ])("%s", (_name, span, shift) => {
    expect(shiftIntoSpan(span, visible, 16)).toBe(shift);
  });
});

describe("the focus moved onto a control past the viewport's edge", () => {
  let remove: () => void = () => undefined;

  beforeEach(() => {
    installPointerEvents();
    // Reduced motion: the camera jumps, so its target shows at once.
    vi.stubGlobal("matchMedia", () => ({ matches: true, addEventListener: () => undefined, removeEventListener: () => undefined }));
    useCameraStore.getState().setCamera({ x: 0, y: 0, zoom: 1 });
    const viewport = placeAt(
      addHtml(`<div data-canvas-viewport>
        <div data-window="t1">
          <div class="block"><button class="in-block">Confirm</button></div>
          <button class="focus-toggle">Focus thread</button>
          <textarea class="composer"></textarea>
        </div>
        <button class="loose">Not a window's</button>
      </div>`),
      { left: 0, top: 0, width: 1000, height: 600 },
    );
    // The block and the header button past the right edge, the composer below the bottom edge.
    placeAt(viewport.querySelector(".block")!, { left: 900, top: 100, width: 300, height: 80 });
    placeAt(viewport.querySelector(".in-block")!, { left: 1150, top: 100, width: 30, height: 30 });
    placeAt(viewport.querySelector(".focus-toggle")!, { left: 1100, top: 20, width: 30, height: 30 });
    placeAt(viewport.querySelector(".composer")!, { left: 100, top: 700, width: 300, height: 60 });
    placeAt(viewport.querySelector(".loose")!, { left: 100, top: 900, width: 30, height: 30 });
    remove = installKeyboardReveal(viewport);
  });

  afterEach(() => {
    remove();
    clearScene();
    vi.unstubAllGlobals();
  });

  const nextTask = () => new Promise<void>((done) => setTimeout(done, 0));

  async function focusAfter(input: "key" | "pointer" | "key, a task before", css: string) {
    const target = document.querySelector<HTMLElement>(css)!;
    const event = input === "pointer" ? pointer("pointerdown", 0, 0) : new KeyboardEvent("keydown", { key: "Tab", bubbles: true });
    target.ownerDocument.activeElement?.dispatchEvent(event);
    if (input === "key, a task before") await nextTask();
    target.focus();
    await act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
    const { x, y } = useCameraStore.getState().camera;
    return { x, y };
  }

  it.each([
    ["Tab onto the composer below the edge pans it up into view", "key", ".composer", { x: 0, y: -176 }],
    ["Tab onto a header button past the edge pans it in", "key", ".focus-toggle", { x: -146, y: 0 }],
    ["Tab onto a toolbar button brings its whole block", "key", ".in-block", { x: -216, y: 0 }],
    ["a click on the composer leaves the camera", "pointer", ".composer", { x: 0, y: 0 }],
    ["a click on a block's button leaves the camera", "pointer", ".in-block", { x: 0, y: 0 }],
    ["a script's focus after a key was pressed leaves the camera", "key, a task before", ".composer", { x: 0, y: 0 }],
    ["Tab onto something outside any window leaves the camera", "key", ".loose", { x: 0, y: 0 }],
  ] as const)("%s", async (_name, input, css, camera) => {
    expect(await focusAfter(input, css)).toEqual(camera);
  });
});

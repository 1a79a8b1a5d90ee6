// Focus mode: entering measures the window and the top bar, the box sits under the top bar and
// beside the shelf, Escape belongs to what is in front, leaving runs once and gives the window's
// button the keyboard back.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { FocusOverlay } from "../src/focus/FocusOverlay";
import { useFocusReturn } from "../src/focus/focusReturn";
import { useCanvasStore } from "../src/state/canvasStore";
import { enterFocus, leaveFocusNow, useFocusStore } from "../src/state/focusStore";
import { addHtml, clearScene, placeAt, shelfView } from "./dropScene";
import { installFakeNative } from "./harness";

const store = () => useCanvasStore.getState();

// Stands for the canvas's thread window: its "Focus thread" button takes the keyboard back.
function Window({ threadId }: { threadId: string }) {
  useFocusReturn(threadId);
  const inFocus = useCanvasStore((state) => state.focusedThread === threadId);
  return (
    <div data-window={threadId}>
      {inFocus ? (
        <div className="focus-placeholder" data-focus-placeholder={threadId}>
          Shown in focus view
        </div>
      ) : (
        <button type="button" className="link-button focus-toggle" aria-label="Focus thread" onClick={() => enterFocus(threadId)} />
      )}
    </div>
  );
}

function renderCanvas() {
  placeAt(addHtml(`<div class="topbar"></div>`), { left: 0, top: 30, width: 1000, height: 56 });
  addHtml(`<main class="canvas"></main>`);
  return render(
    <>
      <Window threadId="t1" />
      <Window threadId="t2" />
      <FocusOverlay />
    </>,
  );
}

const box = () => document.querySelector<HTMLElement>(".focus-box")!;
const backdrop = () => document.querySelector<HTMLElement>(".focus-backdrop")!;
const canvas = () => document.querySelector<HTMLElement>("main.canvas")!;
const escape = (target: Element = document.body) => {
  const event = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
  act(() => void target.dispatchEvent(event));
  return event;
};
const focusButton = (threadId: string) =>
  document.querySelector<HTMLElement>(`[data-window="${threadId}"] .focus-toggle`);

beforeEach(() => {
  installFakeNative();
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener: () => undefined, removeEventListener: () => undefined }));
  store().openCanvas(shelfView(1));
});

afterEach(() => {
  cleanup();
  clearScene();
  vi.unstubAllGlobals();
});

describe("FocusOverlay", () => {
  it("shows the thread in a box under the top bar, makes the canvas inert and takes the keyboard", async () => {
    renderCanvas();
    fireEvent.click(focusButton("t1")!);
    expect(useFocusStore.getState().entry).toMatchObject({ threadId: "t1", top: 86 });
    const dialog = screen.getByRole("dialog", { name: "t1" });
    expect(dialog).toBe(box());
    expect(box().getAttribute("data-drop-thread")).toBe("t1");
    expect([box().style.top, box().style.left, box().style.right, box().style.bottom]).toEqual(["98px", "24px", "24px", "24px"]);
    expect(backdrop().style.top).toBe("86px");
    expect(document.activeElement).toBe(box());
    expect(canvas().inert).toBe(true);
    act(() => store().setRailOpen(true));
    expect(box().style.right).toBe("344px");
    expect(box().className).toBe("focus-box shelf-open");
  });

  it("leaves once on Escape and gives the window's Focus thread button the keyboard", async () => {
    renderCanvas();
    fireEvent.click(focusButton("t1")!);
    escape();
    expect(box().classList.contains("leaving")).toBe(true);
    expect(canvas().inert).toBe(false);
    fireEvent.click(backdrop());
    await vi.waitFor(() => expect(store().focusedThread).toBeNull());
    expect(document.querySelector(".focus-box")).toBeNull();
    expect(document.activeElement).toBe(focusButton("t1"));
    expect(useFocusStore.getState()).toEqual({ entry: null, returnTo: null });
  });

  it.each([
    ["a dialog is open", () => addHtml(`<div class="modal"></div>`)],
    ["the seed choice is open", () => addHtml(`<div class="seed-choice"></div>`)],
  ])("leaves Escape alone while %s", (_, front) => {
    renderCanvas();
    fireEvent.click(focusButton("t1")!);
    front();
    escape();
    expect(box().classList.contains("leaving")).toBe(false);
  });

  it("leaves Escape to the comment editor of this thread, and to a handler that cancelled it", () => {
    renderCanvas();
    fireEvent.click(focusButton("t1")!);
    const editor = addHtml(`<div class="comment-editor"><textarea></textarea></div>`);
    const text = editor.querySelector("textarea")!;
    text.focus();
    act(() => store().setCommenting({ threadId: "t1", blockId: "b1" }));
    escape(text);
    expect(box().classList.contains("leaving")).toBe(false);
    act(() => store().setCommenting({ threadId: "t2", blockId: "b1" }));
    const cancelling = (event: KeyboardEvent) => event.preventDefault();
    document.addEventListener("keydown", cancelling);
    escape(document.body);
    document.removeEventListener("keydown", cancelling);
    expect(box().classList.contains("leaving")).toBe(false);
    escape(text);
    expect(box().classList.contains("leaving")).toBe(true);
  });

  it("leaves once, and clears nothing when another thread was focused during the leave", async () => {
    renderCanvas();
    fireEvent.click(focusButton("t1")!);
    let finish!: () => void;
    const finished = new Promise<void>((resolve) => (finish = resolve));
    // The flight back runs on real animations: one that ends when the test says.
    const animate = vi.fn(() => ({ finished, cancel: () => undefined }));
    box().animate = animate as unknown as HTMLElement["animate"];
    backdrop().animate = animate as unknown as HTMLElement["animate"];
    Object.assign(box(), { getAnimations: () => [] });
    escape();
    expect(animate).toHaveBeenCalledTimes(2);
    fireEvent.click(backdrop());
    escape();
    expect(animate).toHaveBeenCalledTimes(2);
    act(() => enterFocus("t2"));
    finish();
    await finished;
    await Promise.resolve();
    expect(store().focusedThread).toBe("t2");
    expect(useFocusStore.getState().returnTo).toBeNull();
    expect(screen.getByRole("dialog", { name: "t2" })).toBeTruthy();
  });

  it("leaves at once with the mark, but not when the user holds the focus elsewhere", () => {
    renderCanvas();
    fireEvent.click(focusButton("t2")!);
    act(() => leaveFocusNow());
    expect(document.querySelector(".focus-box")).toBeNull();
    expect(document.activeElement).toBe(focusButton("t2"));
    const field = addHtml(`<input />`);
    fireEvent.click(focusButton("t1")!);
    field.focus();
    act(() => leaveFocusNow());
    expect(document.activeElement).toBe(field);
    expect(useFocusStore.getState().returnTo).toBeNull();
  });

  it("follows a banner that appears above the top bar", () => {
    renderCanvas();
    fireEvent.click(focusButton("t1")!);
    placeAt(document.querySelector(".topbar")!, { left: 0, top: 70, width: 1000, height: 56 });
    act(() => store().setBanner("Something failed"));
    expect(backdrop().style.top).toBe("126px");
    expect(box().style.top).toBe("138px");
  });

  it("keeps wheel turns over the box to the message list and text areas", () => {
    renderCanvas();
    fireEvent.click(focusButton("t1")!);
    const list = document.createElement("div");
    list.className = "focus-scroll";
    box().append(list);
    const wheel = (target: Element) => {
      const event = new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaY: 40 });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect([wheel(box()), wheel(backdrop()), wheel(list)]).toEqual([true, true, false]);
  });
});

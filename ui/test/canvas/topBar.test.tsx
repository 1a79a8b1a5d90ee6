// The top bar over a fake native side: counts and labels, a new thread, tidying, the map
// toggle and renaming the canvas from its title.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { TopBar } from "../../src/canvas/TopBar";
import type { CanvasView } from "../../src/records/records";
import { useCanvasStore } from "../../src/state/canvasStore";
import { deferred, type FakeNative, type Handler } from "../fakeNative";
import { canvasView, commandsCalled, installFakeNative, settle } from "../harness";

const state = () => useCanvasStore.getState();

beforeEach(() => {
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener: () => undefined, removeEventListener: () => undefined }));
});

async function showBar(view: CanvasView, handlers: Record<string, Handler> = {}) {
  const native = installFakeNative(handlers);
  act(() => state().openCanvas(view));
  render(<TopBar onOpenSettings={() => undefined} />);
  return native;
}

const button = (name: string) => screen.getByRole("button", { name });
const calls = (native: FakeNative) => native.calls.filter((call) => call.cmd !== "test:sync");

describe("the top bar", () => {
  it.each([
    [[], "0 threads", "New thread", "Start a thread"],
    [["a"], "1 thread", "New standalone thread", "Start a standalone thread"],
    [["a", "b"], "2 threads", "New standalone thread", "Start a standalone thread"],
  ])("with threads %j says %s and offers %s", async (ids, count, label, tip) => {
    await showBar(canvasView(1, Object.fromEntries(ids.map((id) => [id, []]))));
    expect(document.querySelector(".canvas-count")!.textContent).toBe(count);
    expect(button(label).querySelector(".tip")!.textContent).toBe(tip);
    expect(button(label).textContent).toContain("New thread");
  });

  it("counts the artifacts in the label and the badge", async () => {
    const view = canvasView(1);
    view.data.shelf = [1, 2, 3].map((n) => ({ id: `s${n}`, kind: "block", md: "x", createdAt: "" }));
    await showBar(view);
    const artifacts = button("Artifacts (3)");
    expect(artifacts.querySelector(".count-badge")!.textContent).toBe("3");
    fireEvent.click(artifacts);
    expect(state().railOpen).toBe(true);
  });

  it("holds the appearance switch between the view buttons and Models & keys", async () => {
    await showBar(canvasView(1));
    const actions = document.querySelector(".topbar-actions")!;
    const order = [...actions.children].map((child) => child.getAttribute("aria-label") ?? child.className);
    expect(order.slice(0, 4)).toEqual(["View", "topbar-separator", "Appearance", "Models & keys"]);
    expect(screen.getByRole("group", { name: "Appearance" }).classList.contains("tool-group")).toBe(true);
  });

  it("starts the first thread at (40, 40), one at a time", async () => {
    const answer = deferred<CanvasView>();
    const native = await showBar(canvasView(1), { thread_add_root: () => answer.promise });
    fireEvent.click(button("New thread"));
    fireEvent.click(button("New thread"));
    await act(() => settle(native));
    answer.resolve(canvasView(2, { fresh: [] }));
    await act(() => settle(native));
    expect(calls(native).filter((call) => call.cmd === "thread_add_root")).toEqual([
      { cmd: "thread_add_root", args: { frame: { x: 40, y: 40, w: 420, h: 520 } } },
    ]);
    expect(state().view!.revision).toBe(2);
  });

  it("pins the windows it placed before adding a thread, and adds none when that fails", async () => {
    const native = await showBar(canvasView(1, { a: [] }), {
      thread_set_frames: () => {
        throw "io: read-only";
      },
    });
    fireEvent.click(button("New standalone thread"));
    await act(() => settle(native));
    expect(commandsCalled(native)).toEqual(["thread_set_frames"]);
    expect(calls(native)[0].args).toEqual({ frames: [{ threadId: "a", frame: { x: 40, y: 40, w: 420, h: 520 } }] });
    expect(state().banner).toBe("io: read-only");
  });

  it("tidies every window once, and not again while gliding", async () => {
    const native = await showBar(canvasView(1, { a: [], b: [] }), { thread_set_frames: () => canvasView(2, { a: [], b: [] }) });
    fireEvent.click(button("Tidy up"));
    expect(state().gliding).toBe(true);
    expect(button("Tidy up").hasAttribute("disabled")).toBe(true);
    fireEvent.click(button("Tidy up"));
    await act(() => settle(native));
    expect(calls(native).filter((call) => call.cmd === "thread_set_frames")).toHaveLength(1);
    expect(calls(native)[0].args.frames).toEqual([
      { threadId: "a", frame: { x: 40, y: 40, w: 420, h: 520 } },
      { threadId: "b", frame: { x: 40, y: 680, w: 420, h: 520 } },
    ]);
  });

  it("flips the thread map and tells the native side", async () => {
    const native = await showBar(canvasView(1), { map_open_set: () => null });
    fireEvent.click(button("Thread map"));
    expect(state().mapOpen).toBe(true);
    expect(button("Thread map").getAttribute("aria-pressed")).toBe("true");
    await act(() => settle(native));
    expect(calls(native)).toEqual([{ cmd: "map_open_set", args: { open: true } }]);
  });
});

describe("the canvas title", () => {
  async function editTitle() {
    const native = await showBar(canvasView(1, {}, { name: "Trip" }), { canvas_rename: () => canvasView(2, {}, { name: "Road trip" }) });
    fireEvent.click(button("Trip"));
    const input = screen.getByRole("textbox", { name: "Canvas name" }) as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 4]);
    return { native, input };
  }

  it("commits the trimmed name with Enter, once", async () => {
    const { native, input } = await editTitle();
    fireEvent.change(input, { target: { value: "  Road trip " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await act(() => settle(native));
    expect(calls(native)).toEqual([{ cmd: "canvas_rename", args: { name: "Road trip" } }]);
    expect(button("Road trip")).toBeTruthy();
  });

  it("cancels with Escape, and the input's blur then commits nothing", async () => {
    const { native, input } = await editTitle();
    fireEvent.change(input, { target: { value: "Other" } });
    fireEvent.keyDown(input, { key: "Escape" });
    fireEvent.blur(input);
    await act(() => settle(native));
    expect(calls(native)).toEqual([]);
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("ignores keys while an input method composes, and sends nothing for the same name", async () => {
    const { native, input } = await editTitle();
    fireEvent.keyDown(input, { key: "Enter", isComposing: true });
    expect(screen.getByRole("textbox")).toBe(input);
    fireEvent.blur(input);
    await act(() => settle(native));
    expect(calls(native)).toEqual([]);
  });

  it("sends an empty name, whose refusal shows in the banner", async () => {
    const native = await showBar(canvasView(1, {}, { name: "Trip" }), {
      canvas_rename: () => {
        throw "The canvas name can't be empty.";
      },
    });
    fireEvent.click(button("Trip"));
    const input = screen.getByRole("textbox");
    fireEvent.change(input, { target: { value: "   " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await act(() => settle(native));
    expect(calls(native)).toEqual([{ cmd: "canvas_rename", args: { name: "" } }]);
    expect(state().banner).toBe("The canvas name can't be empty.");
  });
});

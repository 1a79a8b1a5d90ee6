// The shelf as a user meets it: its items and their actions, dragging them out, and showing
// where a block came from.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DropOverlay } from "../src/shelf/DropOverlay";
import { NO_HOVER, useDropStore } from "../src/shelf/dropStore";
import { useRailGhostStore } from "../src/shelf/railGhostStore";
import { FLASH_MS, LOOK_EVERY_MS, revealShelfSource } from "../src/shelf/revealShelfSource";
import { COPY_FAILED, Shelf } from "../src/shelf/Shelf";
import { GHOST_FADE_MS } from "../src/shelf/shelfDrag";
import { useCanvasStore } from "../src/state/canvasStore";
import {
  addHtml,
  attachment,
  blockItem,
  clearScene,
  fileItem,
  installHitTesting,
  installPointerEvents,
  placeAt,
  shelfView,
} from "./dropScene";
import { commandsCalled, installFakeNative, settle } from "./harness";

const store = () => useCanvasStore.getState();

const VIEW = shelfView(
  1,
  [
    fileItem("s-pdf", "a-pdf"),
    fileItem("s-html", "a-html"),
    fileItem("s-gone", "a-gone"),
    fileItem("s-listed", "a-listed"),
    blockItem("s-block", "t1", "b1", "First block\nsecond line"),
    blockItem("s-orphan", "t-removed", "b9", "From a removed thread"),
    { id: "s-nosource", kind: "block", md: "No source", createdAt: "2026-01-01T00:00:00Z" },
  ],
  [
    attachment("a-pdf", "Plan.pdf", { size: 2_400_000 }),
    attachment("a-html", "Page.html", { kind: "html", size: 400 }),
    attachment("a-listed", "Listed.md", { kind: "markdown", size: 5000 }),
  ],
  { imports: [{ ticket: "i_000000000007", name: "Slides.pdf", kind: "pdf", threadId: null }], missing: ["a-listed"] },
);

function item(id: string): HTMLElement {
  return document.querySelector(`[data-rail-item="${id}"]`)!;
}

function button(id: string, name: string): HTMLButtonElement {
  return [...item(id).querySelectorAll("button")].find(
    (candidate) => (candidate.getAttribute("aria-label") ?? candidate.textContent) === name,
  ) as HTMLButtonElement;
}

function renderShelf() {
  store().openCanvas(VIEW);
  store().setRailOpen(true);
  return render(
    <>
      <Shelf />
      <DropOverlay />
    </>,
  );
}

beforeEach(() => {
  installHitTesting();
  installPointerEvents();
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener: () => undefined, removeEventListener: () => undefined }));
});

afterEach(() => {
  cleanup();
  clearScene();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  useDropStore.setState({ hover: NO_HOVER, choice: null });
  useRailGhostStore.setState({ name: null, x: 0, y: 0, leaving: false });
});

describe("ShelfPanel", () => {
  it("lists files with kind, size and state, blocks with their source, and imports being read", () => {
    installFakeNative();
    renderShelf();
    const shelf = screen.getByRole("complementary", { name: "Artifacts" });
    expect(shelf.hasAttribute("data-rail")).toBe(true);
    expect(item("s-pdf").textContent).toBe("Plan.pdfPDF2.4 MBOpenCopy×");
    expect(item("s-html").textContent).toBe("Page.htmlHTML1 KBShow in folderCopy×");
    expect(item("s-gone").textContent).toBe("(missing file)File missingOpenCopy×");
    expect(item("s-listed").textContent).toBe("Listed.mdMarkdown5 KBFile missingOpenCopy×");
    expect(item("s-block").querySelector(".shelf-source")?.textContent).toBe("t1");
    expect(item("s-orphan").querySelector(".shelf-source")?.textContent).toBe("(removed thread)");
    expect(item("s-nosource")).toBeNull();
    const pending = document.querySelector('[data-rail-pending="i_000000000007"]')!;
    expect(pending.className).toBe("shelf-item pending");
    expect(pending.textContent).toBe("Slides.pdfReading…");
    for (const id of ["s-gone", "s-listed"]) {
      expect(button(id, "Open").disabled).toBe(true);
      expect(button(id, "Copy").disabled).toBe(true);
    }
    expect(button("s-pdf", "Open").disabled).toBe(false);
    expect(button("s-pdf", "Copy").disabled).toBe(false);
  });

  it("says it is empty with no items and no imports", () => {
    installFakeNative();
    store().openCanvas(shelfView(1));
    store().setRailOpen(true);
    render(<Shelf />);
    expect(document.querySelector(".shelf-empty")?.textContent).toBe(
      "Nothing here yet. Drop files here, or extract blocks from threads.",
    );
  });

  it("opens, shows in the folder, removes, and copies the text", async () => {
    const native = installFakeNative({
      attachment_open: () => null,
      attachment_reveal: () => null,
      attachment_text: () => "The plan's text",
      shelf_remove: () => shelfView(2),
    });
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    renderShelf();
    fireEvent.click(button("s-pdf", "Open"));
    fireEvent.click(button("s-html", "Show in folder"));
    fireEvent.click(button("s-pdf", "Copy"));
    fireEvent.click(button("s-block", "Copy"));
    fireEvent.click(button("s-pdf", "Remove from Artifacts"));
    await settle(native);
    expect(native.calls.filter((call) => call.cmd !== "test:sync")).toEqual([
      { cmd: "attachment_open", args: { id: "a-pdf" } },
      { cmd: "attachment_reveal", args: { id: "a-html" } },
      { cmd: "attachment_text", args: { id: "a-pdf" } },
      { cmd: "shelf_remove", args: { id: "s-pdf" } },
    ]);
    await waitFor(() => expect(writeText.mock.calls).toEqual([["First block\nsecond line"], ["The plan's text"]]));
    expect(store().view?.revision).toBe(2);
    expect(store().banner).toBeNull();
  });

  it("reports a copy that failed, whether reading the text or writing the clipboard", async () => {
    installFakeNative({ attachment_text: () => { throw "io: gone"; } });
    vi.stubGlobal("navigator", { clipboard: { writeText: () => Promise.reject(new Error("denied")) } });
    renderShelf();
    fireEvent.click(button("s-block", "Copy"));
    await waitFor(() => expect(store().banner).toBe(COPY_FAILED));
    act(() => store().setBanner(null));
    fireEvent.click(button("s-pdf", "Copy"));
    await waitFor(() => expect(store().banner).toBe(COPY_FAILED));
  });
});

describe("dragging a shelf item", () => {
  function scene() {
    const win = placeAt(addHtml(`<div data-window="t2"><div class="messages"></div></div>`), { left: 40, top: 100, width: 420, height: 520 });
    const main = item("s-block").querySelector<HTMLElement>(".shelf-item-main")!;
    placeAt(item("s-block").closest("aside")!, { left: 680, top: 56, width: 320, height: 544 });
    placeAt(main, { left: 690, top: 100, width: 300, height: 80 });
    return { win, main };
  }

  const press = (main: HTMLElement, x: number, y: number) => fireEvent.pointerDown(main, { button: 0, pointerId: 1, clientX: x, clientY: y });
  const move = (x: number, y: number) => fireEvent.pointerMove(document, { pointerId: 1, clientX: x, clientY: y });
  const release = (target: Element, x: number, y: number) => fireEvent.pointerUp(target, { pointerId: 1, clientX: x, clientY: y });

  it("is a click below 4 px: the block's source is revealed", async () => {
    const native = installFakeNative();
    renderShelf();
    const { main } = scene();
    const block = addHtml(`<div data-thread-id="t1" data-block-id="b1">First block</div>`);
    press(main, 700, 120);
    move(703, 120);
    expect(useRailGhostStore.getState().name).toBeNull();
    release(main, 703, 120);
    fireEvent.click(main);
    expect(block.classList.contains("flash")).toBe(true);
    expect(store().front).toEqual(["t1"]);
    await settle(native);
    expect(commandsCalled(native)).toEqual([]);
  });

  it("starts at 4 px: the label follows, the window is outlined, the drop stages it and the click is swallowed", async () => {
    const native = installFakeNative({ artifact_use: () => ({ view: shelfView(2), threadId: null, notices: [] }) });
    renderShelf();
    const { win, main } = scene();
    press(main, 700, 120);
    move(700, 124);
    expect(document.body.classList.contains("rail-dragging")).toBe(true);
    move(200, 300);
    expect(useRailGhostStore.getState()).toEqual({ name: "First block", x: 200, y: 300, leaving: false });
    const ghost = document.querySelector<HTMLElement>(".rail-ghost")!;
    expect([ghost.style.left, ghost.style.top, ghost.textContent]).toEqual(["212px", "312px", "First block"]);
    expect(win.classList.contains("drop-target")).toBe(true);
    release(win, 200, 300);
    fireEvent.click(main);
    expect(store().front).toEqual([]);
    expect(document.querySelector(".rail-ghost")).toBeNull();
    expect(win.classList.contains("drop-target")).toBe(false);
    expect(document.body.classList.contains("rail-dragging")).toBe(false);
    await settle(native);
    expect(native.calls.filter((call) => call.cmd !== "test:sync")).toEqual([
      { cmd: "artifact_use", args: { itemId: "s-block", target: { kind: "thread", threadId: "t2" } } },
    ]);
  });

  it("asks how to start a thread when a block is dropped on the canvas", async () => {
    installFakeNative();
    renderShelf();
    const { main } = scene();
    placeAt(addHtml(`<main class="canvas"></main>`), { left: 0, top: 56, width: 680, height: 544 });
    press(main, 700, 120);
    move(600, 500);
    expect(screen.getByRole("status").textContent).toBe("Drop to start a thread");
    release(document.body, 600, 500);
    const choice = await screen.findByRole("dialog", { name: "Start a thread" });
    expect(document.activeElement?.textContent).toBe("New thread with this as context");
    expect(choice.style.left).toBe("600px");
  });

  it("fades the label over 120 ms and sends nothing on Escape", async () => {
    const native = installFakeNative();
    renderShelf();
    const { win, main } = scene();
    vi.useFakeTimers();
    press(main, 700, 120);
    move(200, 300);
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    const afterwards = vi.fn();
    window.addEventListener("keydown", afterwards);
    act(() => void document.body.dispatchEvent(escape));
    window.removeEventListener("keydown", afterwards);
    expect(escape.defaultPrevented).toBe(true);
    expect(afterwards).not.toHaveBeenCalled();
    expect(useRailGhostStore.getState().leaving).toBe(true);
    act(() => vi.advanceTimersByTime(GHOST_FADE_MS - 1));
    expect(useRailGhostStore.getState().name).toBe("First block");
    act(() => vi.advanceTimersByTime(1));
    expect(useRailGhostStore.getState().name).toBeNull();
    release(win, 200, 300);
    vi.useRealTimers();
    await settle(native);
    expect(commandsCalled(native)).toEqual([]);
  });
});

describe("revealShelfSource", () => {
  it("expands a collapsed window, looks for the block every 50 ms and flashes it for 1500 ms", async () => {
    const collapsed = shelfView(1);
    collapsed.data.manifest.ui.t1.collapsed = true;
    const expanded = shelfView(2);
    const native = installFakeNative({ thread_set_collapsed: () => expanded });
    store().openCanvas(collapsed);
    store().setFocused("t2");
    vi.useFakeTimers();
    const revealed = revealShelfSource({ threadId: "t1", blockId: "b1" });
    expect(store().focusedThread).toBeNull();
    await vi.waitFor(() => expect(store().view?.revision).toBe(2));
    expect(native.calls.map((call) => call.cmd)).toEqual(["thread_set_collapsed"]);
    expect(native.calls[0].args).toEqual({ threadId: "t1", collapsed: false });
    await vi.advanceTimersByTimeAsync(LOOK_EVERY_MS * 3);
    const block = addHtml(`<div data-thread-id="t1" data-block-id="b1">First block</div>`);
    await vi.advanceTimersByTimeAsync(LOOK_EVERY_MS);
    await revealed;
    expect(block.classList.contains("flash")).toBe(true);
    vi.advanceTimersByTime(FLASH_MS - 500);
    await revealShelfSource({ threadId: "t1", blockId: "b1" });
    vi.advanceTimersByTime(FLASH_MS - 1);
    expect(block.classList.contains("flash")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(block.classList.contains("flash")).toBe(false);
  });

  it("stops after 20 looks, and does nothing for a missing block of an open window", async () => {
    const collapsed = shelfView(1);
    collapsed.data.manifest.ui.t1.collapsed = true;
    const native = installFakeNative({ thread_set_collapsed: () => shelfView(2) });
    store().openCanvas(collapsed);
    vi.useFakeTimers();
    const revealed = revealShelfSource({ threadId: "t1", blockId: "b1" });
    await vi.waitFor(() => expect(store().view?.revision).toBe(2));
    await vi.advanceTimersByTimeAsync(LOOK_EVERY_MS * 20);
    await revealed;
    await revealShelfSource({ threadId: "t1", blockId: "b1" });
    vi.useRealTimers();
    await settle(native);
    expect(commandsCalled(native)).toEqual(["thread_set_collapsed"]);
  });
});

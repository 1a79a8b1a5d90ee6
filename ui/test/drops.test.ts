// Where a drop lands and what it sends: the hit test on a small page, the routing table, the
// seed choice, and files dragged from the desktop as the shell reports them.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { DragDropEvent } from "../src/bridge/nativeBridge";
import type { Frame } from "../src/records/records";
import { dismissSeed, performDrop, pickSeed, routeDrop } from "../src/shelf/dropActions";
import { seedChoicePlace } from "../src/shelf/DropOverlay";
import { NO_HOVER, useDropStore, type Hover, type Material } from "../src/shelf/dropStore";
import { hitTestDrop } from "../src/shelf/hitTestDrop";
import { createNativeDropHandler, SHELF_SPRING_MS } from "../src/shelf/nativeDrops";
import { useCameraStore } from "../src/state/cameraStore";
import { useCanvasStore } from "../src/state/canvasStore";
import { addHtml, attachment, blockItem, clearScene, fileItem, installHitTesting, placeAt, shelfView } from "./dropScene";
import type { FakeNative } from "./fakeNative";
import { commandsCalled, installFakeNative, settle } from "./harness";

const store = () => useCanvasStore.getState();
const drops = () => useDropStore.getState();

function importResult(revision: number, threadId: string | null = null, notices: string[] = []) {
  return () => ({ view: shelfView(revision), threadId, notices });
}

function installNative(): FakeNative {
  return installFakeNative({
    attachments_import: importResult(2),
    artifact_use: importResult(2),
    thread_set_frames: () => shelfView(2),
  });
}

// The commands a drop sent, with their arguments.
function sent(native: FakeNative) {
  return native.calls.filter((call) => call.cmd !== "test:sync").map((call) => [call.cmd, call.args]);
}

beforeEach(() => {
  installHitTesting();
  useDropStore.setState({ hover: NO_HOVER, choice: null });
});

afterEach(() => {
  clearScene();
  vi.useRealTimers();
});

describe("hitTestDrop", () => {
  beforeEach(() => {
    useCameraStore.setState({ camera: { x: 100, y: 50, zoom: 2 } });
    const bar = placeAt(addHtml(`<div class="topbar" data-drop-ignore><button data-shelf-target>Artifacts</button><span data-window="t9">odd</span></div>`), { left: 0, top: 0, width: 1000, height: 56 });
    placeAt(bar.querySelector("button")!, { left: 900, top: 10, width: 90, height: 36 });
    placeAt(bar.querySelector("span")!, { left: 500, top: 10, width: 50, height: 36 });
    const canvas = placeAt(addHtml(`<main class="canvas"><div data-canvas-stage><div data-window="t1"><p>text</p></div></div></main>`), { left: 0, top: 56, width: 680, height: 544 });
    placeAt(canvas.querySelector("p")!, { left: 40, top: 100, width: 200, height: 40 });
    placeAt(addHtml(`<aside class="shelf" data-rail><div class="shelf-item">x</div></aside>`), { left: 680, top: 56, width: 320, height: 544 });
  });

  it.each<[string, number, number, Hover]>([
    ["no element", 2000, 2000, NO_HOVER],
    ["the Artifacts button in the ignored top bar", 910, 20, { kind: "rail" }],
    ["the shelf", 700, 300, { kind: "rail" }],
    ["a window, even inside an ignored element", 510, 20, { kind: "thread", threadId: "t9" }],
    ["a window's content", 50, 110, { kind: "thread", threadId: "t1" }],
    ["the top bar", 100, 20, NO_HOVER],
    ["the empty canvas, in world units", 300, 256, { kind: "canvas", x: 100, y: 75 }],
  ])("%s", (_, x, y, hover) => {
    expect(hitTestDrop(x, y)).toEqual(hover);
  });

  it("prefers the focus box over a window inside it, and ignores the focus backdrop", () => {
    placeAt(addHtml(`<div class="focus-backdrop" data-focus-backdrop></div>`), { left: 0, top: 56, width: 1000, height: 544 });
    const box = placeAt(addHtml(`<div class="focus-box" data-drop-thread="t2"><div data-window="t1">inner</div></div>`), { left: 24, top: 80, width: 600, height: 400 });
    placeAt(box.firstElementChild!, { left: 30, top: 90, width: 100, height: 100 });
    expect(hitTestDrop(40, 100)).toEqual({ kind: "thread", threadId: "t2" });
    expect(hitTestDrop(300, 300)).toEqual({ kind: "thread", threadId: "t2" });
    expect(hitTestDrop(800, 560)).toEqual(NO_HOVER);
  });
});

const AT = { x: 300, y: 256 };
const CANVAS: Hover = { kind: "canvas", x: 100.4, y: 75.6 };
const SENT_FRAME: Frame = { x: 100, y: 76, w: 420, h: 520 };
const md: Material = { paths: ["/home/u/notes.md"] };
const twoTexts: Material = { paths: ["/home/u/a.txt", "/home/u/b.txt"] };
const shelfFile: Material = { item: "s-pdf" };
const shelfBlock: Material = { item: "s-block" };

describe("routeDrop", () => {
  beforeEach(() => store().openCanvas(shelfView(1)));

  it.each<[string, Material, Hover, boolean, unknown[] | null]>([
    ["files on the shelf", twoTexts, { kind: "rail" }, false, ["attachments_import", { paths: twoTexts.paths, target: { kind: "rail" } }]],
    ["files on a thread", md, { kind: "thread", threadId: "t1" }, true, ["attachments_import", { paths: md.paths, target: { kind: "thread", threadId: "t1" } }]],
    ["other files on the canvas", twoTexts, CANVAS, false, ["attachments_import", { paths: twoTexts.paths, target: { kind: "newThread", frame: SENT_FRAME, mode: "context" } }]],
    ["another shelf file on the canvas", shelfFile, CANVAS, false, ["artifact_use", { itemId: "s-pdf", target: { kind: "newThread", frame: SENT_FRAME, mode: "context" } }]],
    ["a shelf item on a thread", shelfBlock, { kind: "thread", threadId: "t2" }, true, ["artifact_use", { itemId: "s-block", target: { kind: "thread", threadId: "t2" } }]],
    ["a shelf item on the shelf", shelfBlock, { kind: "rail" }, true, null],
    ["files on the top bar", md, NO_HOVER, true, null],
    ["a shelf item nowhere", shelfFile, NO_HOVER, false, null],
  ])("%s", async (_, material, hit, ask, command) => {
    const native = installNative();
    await routeDrop(material, hit, AT, ask);
    await settle(native);
    expect(sent(native)).toEqual(command ? [command] : []);
    expect(drops().choice).toBeNull();
  });

  it.each<[string, Material, DropModeOrDismiss, unknown[] | null]>([
    ["a markdown file, worked from", md, "workFromText", ["attachments_import", { paths: md.paths, target: { kind: "newThread", frame: SENT_FRAME, mode: "workFromText" } }]],
    ["a markdown file, as context", md, "context", ["attachments_import", { paths: md.paths, target: { kind: "newThread", frame: SENT_FRAME, mode: "context" } }]],
    ["a markdown file, dismissed to the shelf", md, "dismiss", ["attachments_import", { paths: md.paths, target: { kind: "rail" } }]],
    ["a shelf block, worked from", shelfBlock, "workFromText", ["artifact_use", { itemId: "s-block", target: { kind: "newThread", frame: SENT_FRAME, mode: "workFromText" } }]],
    ["a shelf block, dismissed", shelfBlock, "dismiss", null],
  ])("asks for %s", async (_, material, answer, command) => {
    const native = installNative();
    await routeDrop(material, CANVAS, AT, true);
    expect(drops().choice).toEqual({ at: AT, frame: { x: 100.4, y: 75.6, w: 420, h: 520 }, material });
    expect(commandsCalled(native)).toEqual([]);
    await (answer === "dismiss" ? dismissSeed() : pickSeed(answer));
    await settle(native);
    expect(drops().choice).toBeNull();
    expect(sent(native)).toEqual(command ? [command] : []);
  });

  it("sends files to the shelf, and a shelf item nowhere, when the placed windows cannot be saved", async () => {
    const unplaced = shelfView(1);
    delete unplaced.data.manifest.ui.t2.x;
    store().openCanvas(unplaced);
    const native = installFakeNative({ attachments_import: importResult(2), thread_set_frames: () => { throw "io: disk full"; } });
    await routeDrop(shelfFile, CANVAS, AT, false);
    await routeDrop(twoTexts, CANVAS, AT, false);
    await settle(native);
    expect(commandsCalled(native)).toEqual(["thread_set_frames", "thread_set_frames", "attachments_import"]);
    expect(native.calls[2].args.target).toEqual({ kind: "rail" });
    expect(store().banner).toBe("io: disk full");
  });

  it("dismisses a pending choice before asking again: its files go to the shelf", async () => {
    const native = installNative();
    await routeDrop(md, CANVAS, AT, true);
    await routeDrop(shelfBlock, { kind: "canvas", x: 5, y: 6 }, { x: 10, y: 10 }, true);
    await settle(native);
    expect(sent(native)).toEqual([["attachments_import", { paths: md.paths, target: { kind: "rail" } }]]);
    expect(drops().choice?.material).toEqual(shelfBlock);
  });
});

type DropModeOrDismiss = "context" | "workFromText" | "dismiss";

describe("performDrop", () => {
  beforeEach(() => store().openCanvas(shelfView(1)));

  it("keeps the view, shows the notices on one line and focuses the new thread's composer", async () => {
    installFakeNative({ attachments_import: importResult(5, "t2", ["a.exe is not supported.", "b.zip is not supported."]) });
    await performDrop(twoTexts, { kind: "rail" });
    expect(store().view?.revision).toBe(5);
    expect(store().banner).toBe("a.exe is not supported. b.zip is not supported.");
    expect(store().focusThreadId).toBe("t2");
  });

  it("shows the failure in the banner", async () => {
    installFakeNative({ artifact_use: () => { throw "Shelf item not found."; } });
    await performDrop(shelfFile, { kind: "rail" });
    expect(store().banner).toBe("Shelf item not found.");
    expect(store().view?.revision).toBe(1);
  });
});

describe("files from the desktop", () => {
  let handler: ReturnType<typeof createNativeDropHandler>;

  beforeEach(() => {
    store().openCanvas(shelfView(1, [fileItem("s-pdf", "a1"), blockItem("s-block", "t1", "b1", "x")], [attachment("a1", "Plan.pdf")]));
    useCameraStore.setState({ camera: { x: 0, y: 0, zoom: 1 } });
    placeAt(addHtml(`<div class="topbar" data-drop-ignore><button data-shelf-target>Artifacts</button></div>`), { left: 0, top: 0, width: 1000, height: 56 });
    placeAt(document.querySelector("[data-shelf-target]")!, { left: 900, top: 10, width: 90, height: 36 });
    placeAt(addHtml(`<main class="canvas"><div data-window="t1"></div></main>`), { left: 0, top: 56, width: 1000, height: 544 });
    placeAt(document.querySelector("[data-window]")!, { left: 40, top: 96, width: 420, height: 520 });
    vi.stubGlobal("devicePixelRatio", 2);
    handler = createNativeDropHandler();
  });

  afterEach(() => {
    handler.dispose();
    vi.unstubAllGlobals();
  });

  const physical = (x: number, y: number) => ({ x: x * 2, y: y * 2 });

  it("follows the pointer from an over that comes before the enter, and drops the enter's paths", async () => {
    const native = installNative();
    handler.handle({ type: "over", position: physical(600, 300) });
    expect(drops().hover).toEqual({ kind: "canvas", x: 600, y: 244 });
    handler.handle({ type: "enter", paths: ["/d/a.pdf", "/d/b.txt"], position: physical(100, 200) });
    expect(drops().hover).toEqual({ kind: "thread", threadId: "t1" });
    handler.handle({ type: "drop", position: physical(600, 300) } as DragDropEvent);
    expect(drops().hover).toEqual(NO_HOVER);
    await settle(native);
    expect(sent(native)).toEqual([
      ["attachments_import", { paths: ["/d/a.pdf", "/d/b.txt"], target: { kind: "newThread", frame: { x: 600, y: 244, w: 420, h: 520 }, mode: "context" } }],
    ]);
  });

  it("routes a drop that comes before the enter's data once, and asks for one markdown file", async () => {
    const native = installNative();
    handler.handle({ type: "drop", paths: ["/d/notes.md"], position: physical(600, 300) });
    await settle(native);
    expect(commandsCalled(native)).toEqual([]);
    expect(drops().choice).toMatchObject({ at: { x: 600, y: 300 }, material: { paths: ["/d/notes.md"] } });
  });

  it("drops nothing without paths, nothing on the top bar, and clears the hover on leave", async () => {
    const native = installNative();
    handler.handle({ type: "drop", paths: [], position: physical(600, 300) });
    handler.handle({ type: "enter", paths: ["/d/a.pdf"], position: physical(100, 20) });
    expect(drops().hover).toEqual(NO_HOVER);
    handler.handle({ type: "over", position: physical(50, 150) });
    handler.handle({ type: "leave" });
    expect(drops().hover).toEqual(NO_HOVER);
    handler.handle({ type: "drop", paths: ["/d/a.pdf"], position: physical(100, 20) });
    await settle(native);
    expect(commandsCalled(native)).toEqual([]);
  });

  it("opens the shelf when the drag rests on the Artifacts button for 500 ms, not when it moves off", () => {
    vi.useFakeTimers();
    installNative();
    handler.handle({ type: "enter", paths: ["/d/a.pdf"], position: physical(910, 20) });
    expect(drops().hover).toEqual({ kind: "rail" });
    vi.advanceTimersByTime(SHELF_SPRING_MS - 1);
    handler.handle({ type: "over", position: physical(920, 25) });
    handler.handle({ type: "over", position: physical(600, 300) });
    vi.advanceTimersByTime(SHELF_SPRING_MS);
    expect(store().railOpen).toBe(false);
    handler.handle({ type: "over", position: physical(920, 25) });
    vi.advanceTimersByTime(SHELF_SPRING_MS - 1);
    expect(store().railOpen).toBe(false);
    vi.advanceTimersByTime(1);
    expect(store().railOpen).toBe(true);
  });
});

describe("seed choice place", () => {
  it.each([
    [{ x: 300, y: 200 }, { left: 300, top: 200 }],
    [{ x: 0, y: 0 }, { left: 8, top: 8 }],
    [{ x: 990, y: 790 }, { left: 1000 - 260 - 8, top: 800 - 96 - 8 }],
    [{ x: 990, y: 2 }, { left: 732, top: 8 }],
  ])("a drop at %o opens at %o in a 1000 × 800 window", (at, place) => {
    expect(seedChoicePlace(at, 1000, 800)).toEqual(place);
  });
});

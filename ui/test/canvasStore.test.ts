// Sequences of views, replies and openings against the store's final state.
import { describe, expect, it } from "vitest";

import { useCanvasStore, type CanvasState } from "../src/state/canvasStore";
import { canvasView } from "./harness";

type Step = (store: CanvasState) => void;

function run(steps: Step[]): CanvasState {
  for (const step of steps) step(useCanvasStore.getState());
  return useCanvasStore.getState();
}

describe("keeping a view", () => {
  it.each<[string, Step[], number]>([
    ["an older event after a newer result leaves the newer", [(s) => s.setView(canvasView(8)), (s) => s.setView(canvasView(7))], 8],
    ["an equal revision replaces", [(s) => s.setView(canvasView(8)), (s) => s.setView(canvasView(8, {}, { name: "Renamed" }))], 8],
    ["a newer one replaces", [(s) => s.setView(canvasView(3)), (s) => s.setView(canvasView(4))], 4],
    ["an opened canvas starts its revisions afresh", [(s) => s.setView(canvasView(50)), (s) => s.openCanvas(canvasView(1)), (s) => s.setView(canvasView(2))], 2],
  ])("%s", (_name, steps, revision) => {
    expect(run(steps).view?.revision).toBe(revision);
  });

  it("an equal revision's content wins", () => {
    const state = run([(s) => s.setView(canvasView(8)), (s) => s.setView(canvasView(8, {}, { name: "Renamed" }))]);
    expect(state.view?.name).toBe("Renamed");
  });
});

describe("a running reply", () => {
  const cases: [string, Step[], Partial<CanvasState>][] = [
    [
      "deltas gather and clear the activity line",
      [(s) => s.setActivity("t", "Reading…"), (s) => s.appendDelta("t", "Hel"), (s) => s.appendDelta("t", "lo")],
      { streaming: { t: "Hello" }, activity: {} },
    ],
    [
      "a reset drops the text only",
      [(s) => s.appendDelta("t", "x"), (s) => s.setActivity("t", "Searching"), (s) => s.resetStream("t")],
      { streaming: {}, activity: { t: "Searching" } },
    ],
    [
      "done before its view keeps the text until the view holds the message",
      [(s) => s.setView(canvasView(1, { t: [] }, { busy: ["t"] })), (s) => s.appendDelta("t", "Hi"), (s) => s.finishTurn("t", "m_1"), (s) => s.setView(canvasView(2, { t: [] }))],
      { streaming: { t: "Hi" }, doneMessage: { t: "m_1" } },
    ],
    [
      "the view with the stored message clears it",
      [(s) => s.appendDelta("t", "Hi"), (s) => s.finishTurn("t", "m_1"), (s) => s.setView(canvasView(2, { t: ["m_1"] }))],
      { streaming: {}, activity: {}, doneMessage: {} },
    ],
    [
      "done after the view already holds the message clears at once",
      [(s) => s.appendDelta("t", "Hi"), (s) => s.setView(canvasView(2, { t: ["m_1"] }, { busy: ["t"] })), (s) => s.finishTurn("t", "m_1")],
      { streaming: {}, doneMessage: {} },
    ],
    [
      "done without streamed text leaves nothing",
      [(s) => s.setActivity("t", "Thinking"), (s) => s.finishTurn("t", "m_1")],
      { streaming: {}, activity: {}, doneMessage: {} },
    ],
    [
      "a cancelled reply (not busy, nothing done) loses its text and activity",
      [(s) => s.setView(canvasView(1, { t: [] }, { busy: ["t"] })), (s) => s.appendDelta("t", "Half"), (s) => s.setActivity("u", "Reading"), (s) => s.setView(canvasView(2, { t: [] }))],
      { streaming: {}, activity: {} },
    ],
    [
      "a busy thread keeps its text",
      [(s) => s.appendDelta("t", "Half"), (s) => s.setView(canvasView(2, { t: [] }, { busy: ["t"] }))],
      { streaming: { t: "Half" } },
    ],
    [
      "an error ends the reply and is kept for the thread",
      [(s) => s.appendDelta("t", "Half"), (s) => s.finishTurn("t", "m_9"), (s) => s.failTurn("t", "Overloaded.")],
      { streaming: {}, doneMessage: {}, errors: { t: "Overloaded." } },
    ],
  ];
  it.each(cases)("%s", (_name, steps, expected) => {
    expect(run(steps)).toMatchObject(expected);
  });
});

describe("opening another canvas", () => {
  it("keeps drafts and errors, clears what belonged to the old canvas, raises the epoch", () => {
    const state = run([
      (s) => s.setView(canvasView(40, { t: [] })),
      (s) => s.setDraft("composer:t", "unsent"),
      (s) => s.failTurn("t", "Overloaded."),
      (s) => s.setCommenting({ threadId: "t", blockId: "b" }),
      (s) => s.setFocused("t"),
      (s) => s.requestFocus("t"),
      (s) => s.bringToFront("t"),
      (s) => s.setGliding(true),
      (s) => s.setMapOpen(true),
      (s) => s.openCanvas(canvasView(1, { u: [] })),
    ]);
    expect(state).toMatchObject({
      drafts: { "composer:t": "unsent" },
      errors: { t: "Overloaded." },
      commenting: null,
      focusedThread: null,
      focusThreadId: null,
      front: [],
      gliding: false,
      mapOpen: true,
      openEpoch: 1,
    });
    expect(state.view?.revision).toBe(1);
  });
});

describe("single-field operations", () => {
  it("bringToFront moves a thread last, and leaves a last one be", () => {
    const state = run([(s) => s.bringToFront("a"), (s) => s.bringToFront("b"), (s) => s.bringToFront("a")]);
    expect(state.front).toEqual(["b", "a"]);
    const front = state.front;
    state.bringToFront("a");
    expect(useCanvasStore.getState().front).toBe(front);
  });

  it("drafts, errors and pictures are set and removed by key", () => {
    const state = run([
      (s) => s.setDraft("composer:a", "x"),
      (s) => s.setDraft("comment:a:b", "y"),
      (s) => s.clearDraft("composer:a"),
      (s) => s.failTurn("a", "e"),
      (s) => s.clearError("a"),
      (s) => s.showPicture("p1"),
    ]);
    expect(state.drafts).toEqual({ "comment:a:b": "y" });
    expect(state.errors).toEqual({});
    expect(state.shownPictures).toEqual({ p1: true });
  });
});

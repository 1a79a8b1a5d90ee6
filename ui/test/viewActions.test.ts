// Commands whose answer is the open canvas: the view kept, failures in the banner, and an
// answer from the previous canvas that arrives after another one opened.
import { describe, expect, it } from "vitest";

import { attachmentOpen, attachmentsImport, canvasOpen, messageSend, threadAddRoot, threadBranch } from "../src/commands/commands";
import { useCanvasStore } from "../src/state/canvasStore";
import { applyImportResult, applyView, errorMessage, openView } from "../src/state/viewActions";
import { deferred, type Deferred } from "./fakeNative";
import { canvasView, installFakeNative } from "./harness";

const state = () => useCanvasStore.getState();

describe("applyView", () => {
  it("keeps the view, or the first element of a list, and resolves to the result", async () => {
    const view = canvasView(3);
    installFakeNative({ thread_branch: () => [view, "t_new"], attachment_open: () => null });
    await expect(applyView(threadBranch({ threadId: "t", blockId: "b" }, "m"))).resolves.toEqual([view, "t_new"]);
    expect(state().view).toEqual(view);
    await expect(applyView(attachmentOpen("a-1"))).resolves.toBeNull();
    expect(state().view).toEqual(view);
  });

  it("shows a failure in the banner, leaves the store and resolves to nothing", async () => {
    installFakeNative({ message_send: () => { throw "This thread is still replying."; } });
    state().setView(canvasView(4));
    await expect(applyView(messageSend("t", "hi"))).resolves.toBeUndefined();
    expect(state().banner).toBe("This thread is still replying.");
    expect(state().view?.revision).toBe(4);
  });

  it("drops a result of the previous canvas once another opened; the new canvas's views then apply", async () => {
    const sent: Deferred<unknown> = deferred();
    installFakeNative({
      message_send: () => sent.promise,
      canvas_open: () => canvasView(1, {}, { name: "B" }),
      thread_add_root: () => canvasView(2, {}, { name: "B" }),
    });
    state().openCanvas(canvasView(49, {}, { name: "A" }));
    const lateForA = applyView(messageSend("t", "hi"));
    await openView(canvasOpen("/B.ramifex"));
    sent.resolve(canvasView(50, {}, { name: "A" }));
    await expect(lateForA).resolves.toMatchObject({ revision: 50 });
    expect(state().view).toMatchObject({ name: "B", revision: 1 });
    await applyView(threadAddRoot());
    expect(state().view).toMatchObject({ name: "B", revision: 2 });
  });

  it("an import result's view follows the same rule", async () => {
    const imported = deferred<unknown>();
    installFakeNative({ attachments_import: () => imported.promise });
    state().openCanvas(canvasView(9, {}, { name: "A" }));
    const late = applyImportResult(attachmentsImport(["/f.md"], { kind: "rail" }));
    state().openCanvas(canvasView(1, {}, { name: "B" }));
    imported.resolve({ view: canvasView(10, {}, { name: "A" }), threadId: null, notices: [] });
    await expect(late).resolves.toMatchObject({ threadId: null });
    expect(state().view?.name).toBe("B");
  });
});

describe("openView", () => {
  it("opens the answered canvas, or shows the failure", async () => {
    installFakeNative({ canvas_open: ({ path }) => { if (path === "/x") throw "/x isn't a Ramifex canvas."; return canvasView(1); } });
    state().setView(canvasView(30));
    await expect(openView(canvasOpen("/A.ramifex"))).resolves.toMatchObject({ revision: 1 });
    expect(state().openEpoch).toBe(1);
    await openView(canvasOpen("/x"));
    expect(state().banner).toBe("/x isn't a Ramifex canvas.");
    expect(state().openEpoch).toBe(1);
  });
});

describe("errorMessage", () => {
  it.each<[unknown, string]>([
    ["plain", "plain"],
    [new Error("thrown"), "thrown"],
    [42, "42"],
    [null, "null"],
  ])("%o reads %s", (value, text) => expect(errorMessage(value)).toBe(text));
});

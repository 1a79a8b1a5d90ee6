// "New canvas…" and "Open canvas…": the dialogs they show and what the user's answers do.
import { describe, expect, it } from "vitest";

import { createUntitledCanvas, openCanvasFromDialog, pickCanvasFolder } from "../src/state/canvasFlows";
import { useCanvasStore } from "../src/state/canvasStore";
import type { Handler } from "./fakeNative";
import { canvasView, commandsCalled, installFakeNative } from "./harness";

const state = () => useCanvasStore.getState();
const documents: Handler = () => "/home/u/Documents";

describe("New canvas…", () => {
  it("opens the canvas made in the canvas folder", async () => {
    const native = installFakeNative({ canvas_create_untitled: () => canvasView(1, {}, { name: "Untitled" }) });
    await createUntitledCanvas();
    expect(commandsCalled(native)).toEqual(["canvas_create_untitled"]);
    expect(state()).toMatchObject({ view: { name: "Untitled" }, openEpoch: 1, banner: null });
  });

  it("without a canvas folder, asks for one, keeps it and makes the canvas there", async () => {
    let folder: string | null = null;
    const native = installFakeNative({
      canvas_create_untitled: () => (folder ? canvasView(1, {}, { name: "Untitled" }) : null),
      "shell:documents_dir": documents,
      "shell:open_dialog": () => "/home/u/Canvases",
      canvas_folder_set: ({ path }) => {
        folder = path as string;
        return { titleModel: null, theme: "auto", canvasFolder: folder };
      },
    });
    await createUntitledCanvas();
    expect(native.calls).toEqual([
      { cmd: "canvas_create_untitled", args: {} },
      { cmd: "shell:documents_dir", args: {} },
      {
        cmd: "shell:open_dialog",
        args: { directory: true, canCreateDirectories: true, title: "Choose where to keep your canvases", defaultPath: "/home/u/Documents" },
      },
      { cmd: "canvas_folder_set", args: { path: "/home/u/Canvases" } },
      { cmd: "canvas_create_untitled", args: {} },
    ]);
    expect(state().view?.name).toBe("Untitled");
  });

  it("a cancelled picker changes nothing and shows no banner", async () => {
    const native = installFakeNative({ canvas_create_untitled: () => null, "shell:documents_dir": documents, "shell:open_dialog": () => null });
    await createUntitledCanvas();
    expect(commandsCalled(native)).toEqual(["canvas_create_untitled", "shell:documents_dir", "shell:open_dialog"]);
    expect(state()).toMatchObject({ view: null, banner: null, openEpoch: 0 });
  });

  it.each<[string, Record<string, Handler>, string]>([
    ["a folder that still yields no canvas", { canvas_folder_set: () => ({}) }, "Ramifex couldn't use that folder."],
    ["a folder the native side refuses", { canvas_folder_set: () => { throw "Ramifex can't write to /ro."; } }, "Ramifex can't write to /ro."],
  ])("%s shows its sentence", async (_name, handlers, banner) => {
    installFakeNative({ canvas_create_untitled: () => null, "shell:documents_dir": documents, "shell:open_dialog": () => "/ro", ...handlers });
    await createUntitledCanvas();
    expect(state()).toMatchObject({ view: null, banner });
  });

  it("the command not being there is a failure like any other", async () => {
    installFakeNative();
    await createUntitledCanvas();
    expect(state().banner).toBe("Command canvas_create_untitled not found");
  });
});

describe("the canvas folder picker", () => {
  it.each<[string, string | null, Record<string, Handler>, Record<string, unknown>]>([
    ["starts at the given folder", "/data/canvases", {}, { defaultPath: "/data/canvases" }],
    ["else in the Documents folder", null, { "shell:documents_dir": documents }, { defaultPath: "/home/u/Documents" }],
    ["else nowhere in particular", null, { "shell:documents_dir": () => { throw "no Documents folder"; } }, {}],
  ])("%s", async (_name, start, handlers, where) => {
    const native = installFakeNative({ "shell:open_dialog": () => "/picked", ...handlers });
    await expect(pickCanvasFolder(start)).resolves.toBe("/picked");
    expect(native.calls.at(-1)).toEqual({
      cmd: "shell:open_dialog",
      args: { directory: true, canCreateDirectories: true, title: "Choose where to keep your canvases", ...where },
    });
  });
});

describe("Open canvas…", () => {
  it.each<[string, Handler, Record<string, unknown>]>([
    ["starts in the canvas folder", () => ({ titleModel: null, theme: "auto", canvasFolder: "/home/u/Canvases" }), { defaultPath: "/home/u/Canvases" }],
    ["without one, anywhere", () => ({ titleModel: null, theme: "auto", canvasFolder: null }), {}],
    ["when the settings fail, anywhere", () => { throw "Couldn't read settings"; }, {}],
  ])("picks one folder and %s", async (_name, settings, where) => {
    const native = installFakeNative({ settings_get: settings, "shell:open_dialog": () => "/home/u/Canvases/Plans.ramifex", canvas_open: () => canvasView(1) });
    await openCanvasFromDialog();
    expect(native.calls.find((c) => c.cmd === "shell:open_dialog")?.args).toEqual({ directory: true, title: "Open canvas", ...where });
    expect(native.calls.at(-1)).toEqual({ cmd: "canvas_open", args: { path: "/home/u/Canvases/Plans.ramifex" } });
    expect(state().openEpoch).toBe(1);
  });

  it("cancelling does nothing", async () => {
    const native = installFakeNative({ "shell:open_dialog": () => null });
    await openCanvasFromDialog();
    expect(commandsCalled(native)).toEqual(["settings_get", "shell:open_dialog"]);
    expect(state()).toMatchObject({ view: null, banner: null });
  });

  it("a folder that is no canvas shows the sentence", async () => {
    installFakeNative({ "shell:open_dialog": () => "/home/u/Music", canvas_open: () => { throw "/home/u/Music isn't a Ramifex canvas."; } });
    await openCanvasFromDialog();
    expect(state()).toMatchObject({ view: null, banner: "/home/u/Music isn't a Ramifex canvas." });
  });
});

// The start screen's ways to a canvas: a new untitled one in the canvas folder (chosen first
// when none is set), or an existing canvas folder picked in the system's dialog.
import { nativeBridge } from "../bridge/nativeBridge";
import { canvasCreateUntitled, canvasFolderSet, canvasOpen, settingsGet } from "../commands/commands";
import { useCanvasStore } from "./canvasStore";
import { CANVAS_FOLDER_TITLE, FOLDER_UNUSABLE, OPEN_CANVAS_TITLE } from "./texts";
import { errorMessage, openView } from "./viewActions";

function startingAt(folder: string | null | undefined): { defaultPath?: string } {
  return folder ? { defaultPath: folder } : {};
}

// The chosen folder, or null when the user cancels. Starts at `start`, else in the Documents
// folder when the desktop names one.
export async function pickCanvasFolder(start?: string | null): Promise<string | null> {
  const bridge = nativeBridge();
  const folder = start || (await bridge.documentDir().catch(() => null));
  return bridge.openDialog({
    directory: true,
    canCreateDirectories: true,
    title: CANVAS_FOLDER_TITLE,
    ...startingAt(folder),
  });
}

export async function createUntitledCanvas(): Promise<void> {
  try {
    let view = await canvasCreateUntitled();
    if (view === null) {
      const folder = await pickCanvasFolder(null);
      if (folder === null) return;
      await canvasFolderSet(folder);
      view = await canvasCreateUntitled();
      if (view === null) throw FOLDER_UNUSABLE;
    }
    useCanvasStore.getState().openCanvas(view);
  } catch (error) {
    useCanvasStore.getState().setBanner(errorMessage(error));
  }
}

// A canvas is a folder here: the dialog picks one folder, with no filter, which would hide the
// folders the user walks through; the canvas folder or its "ramifex.json" both open.
export async function openCanvasFromDialog(): Promise<void> {
  const settings = await settingsGet().catch(() => null);
  let path: string | null;
  try {
    path = await nativeBridge().openDialog({ directory: true, title: OPEN_CANVAS_TITLE, ...startingAt(settings?.canvasFolder) });
  } catch (error) {
    useCanvasStore.getState().setBanner(errorMessage(error));
    return;
  }
  if (path) await openView(canvasOpen(path));
}

// The sentences and labels of the page shell.

export const APP_NAME = "Ramifex";
export const TAGLINE = "Branching AI conversations.";
export const NEW_CANVAS = "New canvas…";
export const OPEN_CANVAS = "Open canvas…";
export const MODELS_AND_KEYS = "Models & keys";
export const DISMISS_ERROR = "Dismiss error";
export const OPEN_CANVAS_TITLE = "Open canvas";
export const CANVAS_FOLDER_TITLE = "Choose where to keep your canvases";
export const FOLDER_UNUSABLE = "Ramifex couldn't use that folder.";

// A canvas's name from its folder path: the last part without its ".ramifex".
export function canvasNameFromPath(path: string): string {
  const last = path.split("/").at(-1) ?? "";
  return last.endsWith(".ramifex") ? last.slice(0, -".ramifex".length) : last;
}

export function reopenFailed(path: string, error: string): string {
  return `Couldn't reopen ${canvasNameFromPath(path)}: ${error}`;
}

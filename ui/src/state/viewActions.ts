// Running a command whose answer is the open canvas, and showing its failure in the banner.
import type { CanvasView, ImportResult } from "../records/records";
import { useCanvasStore } from "./canvasStore";

export function errorMessage(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  return String(value);
}

function showFailure(error: unknown): undefined {
  useCanvasStore.getState().setBanner(errorMessage(error));
  return undefined;
}

// Keeps the view a command answered with, unless another canvas opened while it ran: that
// answer belongs to the previous canvas, whose revisions would outrank the new one's.
async function keepAnswer<T>(pending: Promise<T>, viewOf: (result: T) => CanvasView | null): Promise<T | undefined> {
  const epoch = useCanvasStore.getState().openEpoch;
  try {
    const result = await pending;
    const view = viewOf(result);
    const store = useCanvasStore.getState();
    if (view && store.openEpoch === epoch) store.setView(view);
    return result;
  } catch (error) {
    return showFailure(error);
  }
}

// Resolves to the result, or to nothing when the command failed (its sentence is in the banner).
export function applyView<T>(pending: Promise<T>): Promise<T | undefined> {
  return keepAnswer(pending, (result) =>
    (Array.isArray(result) ? result[0] : result) as CanvasView | null,
  );
}

export function applyImportResult(pending: Promise<ImportResult>): Promise<ImportResult | undefined> {
  return keepAnswer(pending, (result) => result.view);
}

// For a command that opens a canvas: its view becomes the open canvas.
export async function openView(pending: Promise<CanvasView>): Promise<CanvasView | undefined> {
  try {
    const view = await pending;
    useCanvasStore.getState().openCanvas(view);
    return view;
  } catch (error) {
    return showFailure(error);
  }
}

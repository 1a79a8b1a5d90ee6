// The top bar's window actions: tidying every window into columns, and starting a new thread.
import { roundFrame, threadAddRoot, threadSetFrames } from "../commands/commands";
import { effects } from "../motion/presets";
import { bringThreadIntoView } from "../state/bringThreadIntoView";
import { useCanvasStore } from "../state/canvasStore";
import { tidyLayout } from "../state/layout";
import { newRootFrame, saveAutoPlacedFrames } from "../state/placement";
import { threadTree } from "../state/threadTree";
import { applyView } from "../state/viewActions";

export async function tidyUpWindows(): Promise<void> {
  const { view, gliding, setGliding } = useCanvasStore.getState();
  if (!view || gliding) return;
  const tidy = tidyLayout(view.data);
  const frames = threadTree(view.data).map((node) => ({ threadId: node.thread.id, frame: roundFrame(tidy.get(node.thread.id)!) }));
  setGliding(true);
  const saved = await applyView(threadSetFrames(frames));
  if (saved === undefined) setGliding(false);
  else setTimeout(() => useCanvasStore.getState().setGliding(false), effects.tidy.duration);
}

let addingThread = false;

// One at a time: a second press while the first is on its way does nothing.
export async function addRootThread(): Promise<void> {
  if (addingThread) return;
  addingThread = true;
  try {
    if (!(await saveAutoPlacedFrames())) return;
    const before = useCanvasStore.getState().view?.data.threads ?? {};
    const view = await applyView(threadAddRoot(newRootFrame()));
    const added = view ? Object.keys(view.data.threads).find((id) => !(id in before)) : undefined;
    if (added !== undefined) bringThreadIntoView(added);
  } finally {
    addingThread = false;
  }
}

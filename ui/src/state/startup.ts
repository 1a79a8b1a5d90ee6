// What the page does once per load: the theme, the providers, the update state and the resume
// after an update restart; and, for as long as the root is mounted, the native events and the
// open requests from the system.
import { nativeBridge, type Unlisten } from "../bridge/nativeBridge";
import { canvasOpen, openRequestTake, providersChecked, providersStatus, resumeTake, updateStatus } from "../commands/commands";
import { isUsableProvider, type CanvasView, type ProviderStatus, type ResumeState, type UpdateStatus } from "../records/records";
import { bringThreadIntoView } from "./bringThreadIntoView";
import { useCanvasStore } from "./canvasStore";
import { useSettingsDialog } from "./settingsDialogStore";
import { reopenFailed } from "./texts";
import { useThemeStore } from "./themeStore";
import { useUpdateStore } from "./updateStore";
import { errorMessage, openView } from "./viewActions";

const ignore = () => undefined;

// Restores the canvas, drafts and comment editor that an update restart handed over.
export async function resumeAfterRestart(resume: ResumeState): Promise<void> {
  const path = resume.canvasPath;
  if (!path) return;
  let view: CanvasView;
  try {
    view = await canvasOpen(path);
  } catch (error) {
    useCanvasStore.getState().setBanner(reopenFailed(path, errorMessage(error)));
    return;
  }
  const store = useCanvasStore.getState();
  store.openCanvas(view);
  for (const [key, text] of Object.entries(resume.drafts ?? {})) store.setDraft(key, text);
  store.setCommenting(resume.commenting ?? null);
}

// The first check's answer decides whether the first-run dialog opens; later lists never do.
function applyFirstCheck(providers: ProviderStatus[]): void {
  useCanvasStore.getState().setProviders(providers);
  if (!providers.some(isUsableProvider)) useSettingsDialog.getState().open("firstRun");
}

export async function runStartup(): Promise<void> {
  void useThemeStore.getState().load();
  providersStatus().then((list) => useCanvasStore.getState().setProviders(list), ignore);
  updateStatus().then((status) => useUpdateStore.getState().setStatus(status), ignore);
  await resumeTake()
    .then((resume) => (resume ? resumeAfterRestart(resume) : undefined))
    .catch(ignore);
  await providersChecked().then(applyFirstCheck, ignore);
}

let startup: Promise<void> | undefined;

// The resume is taken from the native side, so a second mount (strict mode) must not ask again.
export function startOnce(): Promise<void> {
  startup ??= runStartup();
  return startup;
}

// Tests: the next mount starts afresh.
export function forgetStartup(): void {
  startup = undefined;
}

function eventHandlers(): Record<string, (payload: never) => void> {
  const store = () => useCanvasStore.getState();
  return {
    "update:changed": (status: UpdateStatus) => useUpdateStore.getState().setStatus(status),
    "canvas:rename-failed": (text: string) => store().setBanner(text),
    "canvas:notice": (text: string) => store().setBanner(text),
    "canvas:focus-thread": ({ threadId }: { threadId: string }) => {
      store().requestFocus(threadId);
      bringThreadIntoView(threadId);
    },
    "providers:changed": (list: ProviderStatus[]) => store().setProviders(list),
    "canvas:changed": (view: CanvasView) => store().setView(view),
    "turn:delta": ({ threadId, text }: { threadId: string; text: string }) => store().appendDelta(threadId, text),
    "turn:reset": ({ threadId }: { threadId: string }) => store().resetStream(threadId),
    "turn:activity": ({ threadId, status }: { threadId: string; status: string }) => store().setActivity(threadId, status),
    "turn:done": ({ threadId, messageId }: { threadId: string; messageId: string }) => store().finishTurn(threadId, messageId),
    "turn:error": ({ threadId, message }: { threadId: string; message: string }) => store().failTurn(threadId, message),
  };
}

// Listens to the native events for the page's whole life; the returned function stops.
export function listenToNative(): () => void {
  let stopped = false;
  const stops: Unlisten[] = [];
  for (const [event, handler] of Object.entries(eventHandlers())) {
    void nativeBridge()
      .listen(event, handler as (payload: unknown) => void)
      .then((stop) => (stopped ? stop() : stops.push(stop)));
  }
  return () => {
    stopped = true;
    stops.forEach((stop) => stop());
  };
}

// Opens the paths the system asks the application to open, one request after the other. A
// request made before the page was ready is picked up by the first step.
export function watchOpenRequests(): () => void {
  let stopped = false;
  let chain = Promise.resolve();
  let unlisten: Unlisten | undefined;
  const step = () => {
    chain = chain.then(async () => {
      if (stopped) return;
      let path: string | null;
      try {
        path = await openRequestTake();
      } catch (error) {
        useCanvasStore.getState().setBanner(errorMessage(error));
        return;
      }
      if (path && !stopped) await openView(canvasOpen(path));
    });
  };
  void nativeBridge()
    .listen("canvas:open-request", step)
    .then((stop) => {
      if (stopped) {
        stop();
        return;
      }
      unlisten = stop;
      step();
    });
  return () => {
    stopped = true;
    unlisten?.();
  };
}

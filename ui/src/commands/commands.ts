// One wrapper per native command the page calls, each passing exactly the command's argument
// keys. Frames go out as whole numbers: the native side refuses a coordinate with a fraction.
import { nativeBridge } from "../bridge/nativeBridge";
import type {
  Anchor,
  ApiKeyResult,
  AppSettings,
  CanvasView,
  DropTarget,
  Frame,
  ImportResult,
  MarkState,
  ProviderStatus,
  ResumeState,
  RestartRefusal,
  ThemeChoice,
  ThreadFrame,
  UpdateStatus,
  ViewPrefs,
  Viewport,
} from "../records/records";

function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return nativeBridge().invoke<T>(command, args);
}

// Nearest whole number, halves upwards (Math.round's rule); -0.5 gives 0, not -0.
const whole = (value: number) => Math.round(value) + 0;

export function roundFrame(frame: Frame): Frame {
  return { x: whole(frame.x), y: whole(frame.y), w: whole(frame.w), h: whole(frame.h) };
}

function optionalFrame(frame: Frame | null | undefined): { frame?: Frame } {
  return frame ? { frame: roundFrame(frame) } : {};
}

function roundTarget(target: DropTarget): DropTarget {
  return target.kind === "newThread" && target.frame ? { ...target, frame: roundFrame(target.frame) } : target;
}

// Canvases
export const canvasOpen = (path: string) => call<CanvasView>("canvas_open", { path });
export const canvasCreateUntitled = () => call<CanvasView | null>("canvas_create_untitled");
export const canvasFolderSet = (path: string) => call<AppSettings>("canvas_folder_set", { path });
export const canvasRename = (name: string) => call<CanvasView>("canvas_rename", { name: name.trim() });
export const openRequestTake = () => call<string | null>("open_request_take");

// Threads
export const threadAddRoot = (frame?: Frame | null) => call<CanvasView>("thread_add_root", optionalFrame(frame));
export const threadBranch = (anchor: Anchor, model: string, frame?: Frame | null) =>
  call<[CanvasView, string]>("thread_branch", { anchor, model, ...optionalFrame(frame) });
export const threadCompare = (anchor: Anchor, models: string[], prompt: string, frames: Frame[] = []) =>
  call<[CanvasView, string[]]>("thread_compare", { anchor, models, prompt, frames: frames.map(roundFrame) });
export const threadSetModel = (threadId: string, model: string) =>
  call<CanvasView>("thread_set_model", { threadId, model });
export const threadSetFrames = (frames: ThreadFrame[]) =>
  call<CanvasView>("thread_set_frames", {
    frames: frames.map(({ threadId, frame }) => ({ threadId, frame: roundFrame(frame) })),
  });
export const threadSetCollapsed = (threadId: string, collapsed: boolean) =>
  call<CanvasView>("thread_set_collapsed", { threadId, collapsed });

// Comments, marks, the shelf and merges
export const commentAdd = (anchor: Anchor, text: string) => call<CanvasView>("comment_add", { anchor, text });
export const commentDelete = (threadId: string, commentId: string) =>
  call<CanvasView>("comment_delete", { threadId, commentId });
export const markToggle = (anchor: Anchor, kind: MarkState) => call<CanvasView>("mark_toggle", { anchor, kind });
export const shelfExtract = (anchor: Anchor) => call<CanvasView>("shelf_extract", { anchor });
export const shelfRemove = (id: string) => call<CanvasView>("shelf_remove", { id });
export const merge = (source: Anchor, targetThreadId: string) =>
  call<CanvasView>("merge", { source, targetThreadId });

// Turns
export const messageSend = (threadId: string, text: string) => call<CanvasView>("message_send", { threadId, text });
export const turnRetry = (threadId: string) => call<CanvasView>("turn_retry", { threadId });
export const turnCancel = (threadId: string) => call<CanvasView>("turn_cancel", { threadId });

// Attachments
export const attachmentsImport = (paths: string[], target: DropTarget) =>
  call<ImportResult>("attachments_import", { paths, target: roundTarget(target) });
export const artifactUse = (itemId: string, target: DropTarget) =>
  call<ImportResult>("artifact_use", { itemId, target: roundTarget(target) });
export const attachmentUnstage = (threadId: string, index: number) =>
  call<CanvasView>("attachment_unstage", { threadId, index });
export const attachmentText = (id: string) => call<string>("attachment_text", { id });
export const attachmentOpen = (id: string) => call<null>("attachment_open", { id });
export const attachmentReveal = (id: string) => call<null>("attachment_reveal", { id });

// Providers and keys
export const providersStatus = () => call<ProviderStatus[]>("providers_status");
export const providersChecked = () => call<ProviderStatus[]>("providers_checked");
export const providersRefresh = () => call<ProviderStatus[]>("providers_refresh");
export const apiKeySet = (provider: string, key: string) => call<ApiKeyResult>("api_key_set", { provider, key });
export const apiKeyDelete = (provider: string) => call<ProviderStatus[]>("api_key_delete", { provider });
export const providerSignIn = (provider: string) => call<ProviderStatus[]>("provider_sign_in", { provider });
export const providerSignInCancel = (provider: string) => call<null>("provider_sign_in_cancel", { provider });

// Settings and the view
export const settingsGet = () => call<AppSettings>("settings_get");
export const titleModelSet = (titleModel: string | null) => call<AppSettings>("title_model_set", { titleModel });
export const themeSet = (theme: ThemeChoice) => call<AppSettings>("theme_set", { theme });
export const viewPrefsGet = () => call<ViewPrefs>("view_prefs_get");
export const viewportSet = (viewport: Viewport) => call<null>("viewport_set", { viewport });
export const mapOpenSet = (open: boolean) => call<null>("map_open_set", { open });

// Updates
export const updateStatus = () => call<UpdateStatus>("update_status");
export const updateRestart = (drafts: Record<string, string>, commenting: Anchor | null) =>
  call<RestartRefusal>("update_restart", { drafts, commenting });
export const resumeTake = () => call<ResumeState | null>("resume_take");

// The update notice under the error banner: a ready update with "Restart" and "Later", the
// progress and outcome of a check the user asked for, and the wait for running replies once
// the user chose to restart.
import { useEffect, useRef } from "react";

import { updateRestart } from "../commands/commands";
import type { UpdateStatus } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { useUpdateStore } from "../state/updateStore";
import { errorMessage } from "../state/viewActions";

export const RESTART = "Restart";
export const LATER = "Later";
export const CANCEL = "Cancel";
export const DISMISS = "Dismiss";
export const CHECKING = "Checking for updates…";
// The native side answers a refused restart at once; the next try waits this long.
export const RESTART_RETRY_MS = 1000;

export function restartingText(busy: number): string {
  if (busy === 0) return "Restarting…";
  if (busy === 1) return "Restarting after 1 reply finishes…";
  return `Restarting after ${busy} replies finish…`;
}

export const readyText = (version: string) => `Ramifex ${version} is ready. Restart to update.`;
export const downloadingText = (version: string) => `Downloading Ramifex ${version}…`;
export const upToDateText = (version: string) => `Ramifex is up to date (${version}).`;
export const checkFailedText = (message: string) => `Couldn't check for updates: ${message}`;
export const restartFailedText = (error: string) => `Couldn't restart: ${error}`;

// Calls `update_restart` once the open canvas has no running reply, and again every second
// while the native side refuses; never two calls at once, never two retries scheduled.
function useRestartLoop(waiting: boolean, busy: number): void {
  const mounted = useRef(true);
  const calling = useRef(false);
  const retry = useRef<ReturnType<typeof setTimeout> | null>(null);

  const dropRetry = () => {
    if (retry.current === null) return;
    clearTimeout(retry.current);
    retry.current = null;
  };

  const attempt = () => {
    calling.current = true;
    const { drafts, commenting } = useCanvasStore.getState();
    updateRestart(drafts, commenting).then(
      () => {
        calling.current = false;
        if (!mounted.current || !useUpdateStore.getState().waiting) return;
        retry.current = setTimeout(() => {
          retry.current = null;
          if (useUpdateStore.getState().waiting) attempt();
        }, RESTART_RETRY_MS);
      },
      (error) => {
        calling.current = false;
        if (!mounted.current) return;
        useCanvasStore.getState().setBanner(restartFailedText(errorMessage(error)));
        useUpdateStore.getState().cancel();
      },
    );
  };

  useEffect(() => {
    if (!waiting) {
      dropRetry();
      return;
    }
    if (busy > 0 || calling.current || retry.current !== null) return;
    attempt();
  }, [waiting, busy]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      dropRetry();
    };
  }, []);
}

interface Notice {
  text: string;
  notes?: string | null;
  buttons?: "restart" | "cancel" | "dismiss";
}

function noticeFor(status: UpdateStatus, waiting: boolean, dismissed: string | null, busy: number): Notice | null {
  switch (status.kind) {
    case "ready":
      if (waiting) return { text: restartingText(busy), buttons: "cancel" };
      if (dismissed === status.version) return null;
      return { text: readyText(status.version), notes: status.notes, buttons: "restart" };
    case "checking":
      return status.manual ? { text: CHECKING } : null;
    case "downloading":
      return status.manual ? { text: downloadingText(status.version) } : null;
    case "upToDate":
      return { text: upToDateText(status.version), buttons: "dismiss" };
    case "failed":
      return { text: checkFailedText(status.message), buttons: "dismiss" };
    default:
      return null;
  }
}

export function UpdateBanner() {
  const status = useUpdateStore((state) => state.status);
  const dismissed = useUpdateStore((state) => state.dismissed);
  const waiting = useUpdateStore((state) => state.waiting);
  const busy = useCanvasStore((state) => state.view?.busy.length ?? 0);
  useRestartLoop(waiting, busy);

  const notice = noticeFor(status, waiting, dismissed, busy);
  if (!notice) return null;
  const store = useUpdateStore.getState();
  return (
    <div className="update-banner" role="status">
      <div className="update-banner-text">
        {notice.text}
        {notice.notes && <span className="update-banner-notes">{notice.notes}</span>}
      </div>
      {notice.buttons === "restart" && (
        <>
          <button type="button" className="update-button update-primary" onClick={store.restart}>
            {RESTART}
          </button>
          <button type="button" className="update-button" onClick={store.later}>
            {LATER}
          </button>
        </>
      )}
      {notice.buttons === "cancel" && (
        <button type="button" className="update-button" onClick={store.cancel}>
          {CANCEL}
        </button>
      )}
      {notice.buttons === "dismiss" && (
        <button type="button" className="update-dismiss" aria-label={DISMISS} onClick={store.dismissNotice}>
          ×
        </button>
      )}
    </div>
  );
}

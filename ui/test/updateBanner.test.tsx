// The update notice by status, "Later" and manual checks, and the restart that waits for the
// open canvas's replies and tries again every second while the native side refuses.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { UpdateStatus } from "../src/records/records";
import { useCanvasStore } from "../src/state/canvasStore";
import { useUpdateStore } from "../src/state/updateStore";
import { UpdateBanner } from "../src/updates/UpdateBanner";
import { canvasView, installFakeNative, settle } from "./harness";

const READY: UpdateStatus = { kind: "ready", version: "0.2.0", notes: "Faster start." };
const setStatus = (status: UpdateStatus) => act(() => useUpdateStore.getState().setStatus(status));
const shown = () => {
  const banner = document.querySelector(".update-banner[role=status]");
  if (!banner) return null;
  return { text: banner.querySelector(".update-banner-text")?.textContent, buttons: [...banner.querySelectorAll("button")].map((b) => b.getAttribute("aria-label") ?? b.textContent) };
};

afterEach(() => vi.useRealTimers());

describe("UpdateBanner", () => {
  const table: [UpdateStatus, ReturnType<typeof shown>][] = [
    [{ kind: "idle" }, null],
    [{ kind: "checking", manual: false }, null],
    [{ kind: "checking", manual: true }, { text: "Checking for updates…", buttons: [] }],
    [{ kind: "downloading", version: "0.2.0", manual: false }, null],
    [{ kind: "downloading", version: "0.2.0", manual: true }, { text: "Downloading Ramifex 0.2.0…", buttons: [] }],
    [READY, { text: "Ramifex 0.2.0 is ready. Restart to update.Faster start.", buttons: ["Restart", "Later"] }],
    [{ kind: "ready", version: "0.2.0", notes: null }, { text: "Ramifex 0.2.0 is ready. Restart to update.", buttons: ["Restart", "Later"] }],
    [{ kind: "upToDate", version: "0.1.2" }, { text: "Ramifex is up to date (0.1.2).", buttons: ["Dismiss"] }],
    [{ kind: "failed", message: "The feed's signature doesn't match." }, { text: "Couldn't check for updates: The feed's signature doesn't match.", buttons: ["Dismiss"] }],
  ];

  it.each(table)("shows %j as %j", (status, expected) => {
    installFakeNative();
    render(<UpdateBanner />);
    setStatus(status);
    expect(shown()).toEqual(expected);
    if (expected?.buttons.includes("Dismiss")) {
      fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
      expect(shown()).toBeNull();
    }
  });

  it("hides a version put off with Later until a check the user asked for, and shows a newer one", () => {
    installFakeNative();
    render(<UpdateBanner />);
    setStatus(READY);
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(shown()).toBeNull();
    setStatus({ ...READY, notes: null });
    expect(shown()).toBeNull();
    setStatus({ kind: "ready", version: "0.2.1", notes: null });
    expect(shown()?.text).toBe("Ramifex 0.2.1 is ready. Restart to update.");
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    setStatus({ kind: "checking", manual: false });
    setStatus({ kind: "ready", version: "0.2.1", notes: null });
    expect(shown()).toBeNull();
    setStatus({ kind: "checking", manual: true });
    setStatus({ kind: "ready", version: "0.2.1", notes: null });
    expect(shown()?.buttons).toEqual(["Restart", "Later"]);
  });
});

describe("restarting into the update", () => {
  function setUp(busy: string[]) {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const native = installFakeNative({ update_restart: () => ({ kind: "busy", count: 1 }) });
    const store = useCanvasStore.getState();
    store.openCanvas(canvasView(1, { t1: [], t2: [] }, { busy }));
    store.setDraft("composer:t1", "half a thought");
    store.setCommenting({ threadId: "t1", blockId: "b1" });
    const view = render(<UpdateBanner />);
    setStatus(READY);
    const restarts = () => native.calls.filter((call) => call.cmd === "update_restart");
    return { native, view, restarts };
  }

  it("waits for the replies, then asks every second while refused, and Cancel stops it", async () => {
    const { native, restarts } = setUp(["t1", "t2"]);
    fireEvent.click(screen.getByRole("button", { name: "Restart" }));
    expect(shown()).toEqual({ text: "Restarting after 2 replies finish…", buttons: ["Cancel"] });
    await settle(native);
    expect(restarts()).toEqual([]);

    act(() => useCanvasStore.getState().setView({ ...canvasView(2, { t1: [], t2: [] }), busy: ["t2"] }));
    expect(shown()?.text).toBe("Restarting after 1 reply finishes…");
    await settle(native);
    expect(restarts()).toEqual([]);

    act(() => useCanvasStore.getState().setView(canvasView(3, { t1: [], t2: [] })));
    expect(shown()?.text).toBe("Restarting…");
    await settle(native);
    expect(restarts().map((call) => call.args)).toEqual([{ drafts: { "composer:t1": "half a thought" }, commenting: { threadId: "t1", blockId: "b1" } }]);

    // A reply starting meanwhile changes nothing: the scheduled retry runs whatever the count.
    act(() => useCanvasStore.getState().setView({ ...canvasView(4, { t1: [], t2: [] }), busy: ["t1"] }));
    await act(async () => vi.advanceTimersByTime(999));
    await settle(native);
    expect(restarts()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    await settle(native);
    expect(restarts()).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(1000));
    await settle(native);
    expect(restarts()).toHaveLength(3);

    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(shown()?.buttons).toEqual(["Restart", "Later"]);
    await act(async () => vi.advanceTimersByTime(5000));
    await settle(native);
    expect(restarts()).toHaveLength(3);
  });

  it("withdraws the request with the failure in the page's banner", async () => {
    const { native, restarts } = setUp([]);
    native.handlers.update_restart = () => {
      throw "No update is ready.";
    };
    fireEvent.click(screen.getByRole("button", { name: "Restart" }));
    await settle(native);
    await act(async () => undefined);
    expect(useCanvasStore.getState().banner).toBe("Couldn't restart: No update is ready.");
    expect(useUpdateStore.getState().waiting).toBe(false);
    await act(async () => vi.advanceTimersByTime(3000));
    await settle(native);
    expect(restarts()).toHaveLength(1);
  });

  it("drops the scheduled retry when the notice goes away", async () => {
    const { native, view, restarts } = setUp([]);
    fireEvent.click(screen.getByRole("button", { name: "Restart" }));
    await settle(native);
    await act(async () => undefined);
    view.unmount();
    await act(async () => vi.advanceTimersByTime(3000));
    await settle(native);
    expect(restarts()).toHaveLength(1);
  });
});

// The page's root, banner, start and canvas screens as a user meets them, over a fake native
// side that knows only the commands each case gives it.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { nativeBridge } from "../src/bridge/nativeBridge";
import { AppRoot } from "../src/screens/AppRoot";
import { CanvasScreen } from "../src/screens/CanvasScreen";
import { offerTestAids } from "../src/screens/testHooks";
import { FOCUS_WAIT_MS } from "../src/screens/useFocusRequest";
import { useCanvasStore } from "../src/state/canvasStore";
import { deferred } from "./fakeNative";
import { canvasView, commandsCalled, installFakeNative, settle } from "./harness";

const state = () => useCanvasStore.getState();
let reducedMotion = false;

beforeEach(() => {
  reducedMotion = false;
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query === "(prefers-reduced-motion: reduce)" && reducedMotion,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
  }));
});

function renderApp() {
  return render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}

describe("AppRoot", () => {
  // Start-up ignores its own failures; a failed take of an open request is reported.
  it("shows the start screen when no command is there", async () => {
    const native = installFakeNative();
    renderApp();
    await waitFor(() => expect(commandsCalled(native)).toContain("providers_checked"));
    await settle(native);
    const calls = commandsCalled(native);
    expect(calls.filter((cmd) => cmd === "resume_take")).toHaveLength(1);
    expect(calls.filter((cmd) => cmd === "open_request_take")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "Ramifex" })).toBeTruthy();
    expect(state().banner).toBe("Command open_request_take not found");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("replaces the start screen with the canvas screen once a canvas opens", async () => {
    installFakeNative({ open_request_take: () => "/c/Trip.ramifex", canvas_open: () => canvasView(1, {}, { name: "Trip" }) });
    const { container } = renderApp();
    await waitFor(() => expect(screen.getByRole("heading", { name: "Trip" })).toBeTruthy());
    expect(container.querySelector("main.start")).toBeNull();
    expect(container.querySelector(".app-body.canvas-wrap > main.canvas")).not.toBeNull();
  });

  it("removes its listeners when it goes", async () => {
    const native = installFakeNative({ open_request_take: () => null });
    const { unmount } = renderApp();
    await settle(native);
    unmount();
    native.emit("canvas:notice", "after the page went");
    native.emit("canvas:open-request", "/c/A.ramifex");
    await settle(native);
    expect(state().banner).toBeNull();
    expect(commandsCalled(native).filter((cmd) => cmd === "open_request_take")).toHaveLength(1);
  });

  it("opens the first-run dialog when no provider is usable, and closes it with Done", async () => {
    installFakeNative({ providers_checked: () => [] });
    renderApp();
    const dialog = await screen.findByRole("dialog", { name: "Connect a model to get started" });
    expect(dialog.classList.contains("settings-modal")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("StartScreen", () => {
  it("has the panel, the two ways to a canvas and the way to the models", async () => {
    installFakeNative();
    const { container } = renderApp();
    const panel = screen.getByRole("region", { name: "Ramifex" });
    expect(panel.classList.contains("start-panel")).toBe(true);
    expect(container.querySelector("main.start .start-panel .start-mark")).not.toBeNull();
    expect(container.querySelector("#start-title")?.textContent).toBe("Ramifex");
    expect(container.querySelector(".start-sub")?.textContent).toBe("Branching AI conversations.");
    expect(screen.getByRole("button", { name: "New canvas…" }).className).toBe("start-btn start-primary");
    expect(screen.getByRole("button", { name: "Open canvas…" }).className).toBe("start-btn start-secondary");
    expect(container.querySelector(".start-divider")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Models & keys" }));
    expect(screen.getByRole("dialog", { name: "Models & keys" })).toBeTruthy();
  });

  it("New canvas… is disabled while its flow runs", async () => {
    const made = deferred<unknown>();
    installFakeNative({ canvas_create_untitled: () => made.promise });
    renderApp();
    const button = screen.getByRole("button", { name: "New canvas…" }) as HTMLButtonElement;
    fireEvent.click(button);
    await waitFor(() => expect(button.disabled).toBe(true));
    made.resolve(canvasView(1, {}, { name: "Untitled" }));
    await screen.findByRole("heading", { name: "Untitled" });
  });
});

describe("ErrorBanner", () => {
  it("shows the newest failure until dismissed", async () => {
    installFakeNative({ open_request_take: () => null });
    renderApp();
    fireEvent.click(screen.getByRole("button", { name: "New canvas…" }));
    const banner = await screen.findByRole("alert");
    expect(banner.className).toBe("banner");
    expect(banner.textContent).toContain("Command canvas_create_untitled not found");
    act(() => state().setBanner("Newer"));
    expect(screen.getByRole("alert").textContent).toContain("Newer");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss error" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(state().banner).toBeNull();
  });
});

describe("CanvasScreen", () => {
  it("renders nothing without a view, and keeps room for the shelf while it is shown", () => {
    installFakeNative();
    const { container } = render(<CanvasScreen />);
    expect(container.innerHTML).toBe("");
    act(() => state().openCanvas(canvasView(1)));
    expect(container.querySelector(".app-body")?.className).toBe("app-body canvas-wrap");
    act(() => state().setRailOpen(true));
    expect(container.querySelector(".app-body")?.className).toBe("app-body canvas-wrap shelf-open");
  });

  it("rebuilds the canvas for every opened canvas", () => {
    installFakeNative();
    const { container } = render(<CanvasScreen />);
    act(() => state().openCanvas(canvasView(1)));
    const first = container.querySelector("main.canvas");
    act(() => state().setView(canvasView(2)));
    expect(container.querySelector("main.canvas")).toBe(first);
    act(() => state().openCanvas(canvasView(1)));
    expect(container.querySelector("main.canvas")).not.toBe(first);
  });

  it("leaves focus mode when its thread is gone", () => {
    installFakeNative();
    render(<CanvasScreen />);
    act(() => {
      state().openCanvas(canvasView(1, { t_a: [] }));
      state().setFocused("t_a");
    });
    expect(state().focusedThread).toBe("t_a");
    act(() => state().setView(canvasView(2, {})));
    expect(state().focusedThread).toBeNull();
  });
});

describe("the focus request", () => {
  function Composer({ threadId }: { threadId: string }) {
    return <textarea data-composer-for={threadId} />;
  }

  it("focuses a composer that is there and clears the request", () => {
    installFakeNative();
    render(
      <>
        <Composer threadId={'t "quoted"'} />
        <CanvasScreen />
      </>,
    );
    act(() => {
      state().openCanvas(canvasView(1));
      state().requestFocus('t "quoted"');
    });
    expect(document.activeElement?.getAttribute("data-composer-for")).toBe('t "quoted"');
    expect(state().focusThreadId).toBeNull();
  });

  it("waits 500 ms for the composer, then gives up unless a view brings it", () => {
    vi.useFakeTimers();
    try {
      installFakeNative();
      const { rerender } = render(<CanvasScreen />);
      act(() => {
        state().openCanvas(canvasView(1));
        state().requestFocus("t_late");
      });
      act(() => vi.advanceTimersByTime(FOCUS_WAIT_MS - 1));
      expect(state().focusThreadId).toBe("t_late");
      act(() => vi.advanceTimersByTime(1));
      expect(state().focusThreadId).toBeNull();

      act(() => state().requestFocus("t_late"));
      act(() => vi.advanceTimersByTime(300));
      rerender(
        <>
          <Composer threadId="t_late" />
          <CanvasScreen />
        </>,
      );
      act(() => state().setView(canvasView(2)));
      expect(document.activeElement?.getAttribute("data-composer-for")).toBe("t_late");
      expect(state().focusThreadId).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("test aids", () => {
  it.each([
    [false, false],
    [true, true],
  ])("are offered with automation %s: %s", async (automation, offered) => {
    installFakeNative({}, { automation });
    const win = {} as Window;
    await offerTestAids(win);
    expect(win.__ramifexTest !== undefined).toBe(offered);
    if (offered) expect(win.__ramifexTest?.bridge).toBe(nativeBridge());
  });
});

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { ThreadMap } from "../src/connectors/ThreadMap";
import { setViewportSize } from "../src/state/cameraMotion";
import { useCameraStore } from "../src/state/cameraStore";
import { useCanvasStore } from "../src/state/canvasStore";
import { canvasOf, type ThreadSpec } from "./canvasFixture";
import { installFakeNative } from "./harness";

const store = () => useCanvasStore.getState();

beforeEach(() => {
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener: () => undefined, removeEventListener: () => undefined }));
});

const specs: ThreadSpec[] = [
  { id: "root", blocks: ["r1"], ui: { x: 100, y: 200, w: 400, h: 300 } },
  { id: "k1", parent: ["root", "r1"], ui: { group: "g" } },
  { id: "k2", parent: ["root", "r1"], ui: { group: "g" }, merges: [{ id: "m", source: { threadId: "side", blockId: "s" } }] },
  { id: "side", parent: ["gone", "x"] },
];

function showMap() {
  installFakeNative();
  store().openCanvas(canvasOf(specs, 1, ["k1"]));
  store().setMapOpen(true);
  return render(
    <>
      <ThreadMap />
      <div data-window="root">
        <div data-thread-box="" />
      </div>
    </>,
  );
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-map-row="${id}"]`)!;

describe("ThreadMap", () => {
  it("is shown only while the map is open", () => {
    installFakeNative();
    store().openCanvas(canvasOf(specs));
    const { container } = render(<ThreadMap />);
    expect(container.innerHTML).toBe("");
    act(() => store().setMapOpen(true));
    expect(screen.getByRole("complementary", { name: "Thread map" }).hasAttribute("data-drop-ignore")).toBe(true);
  });

  it("lists the tree with the standalone heading, status, merge marks, rails and a bracket", () => {
    const { container } = showMap();
    act(() => store().failTurn("root", "Out of credit."));
    const list = container.querySelector(".map-list") as HTMLElement;
    expect(list.style.height).toBe("120px");
    expect([...list.children].slice(1).map((element) => [element.className.split(" ")[0], element.textContent, (element as HTMLElement).style.top])).toEqual([
      ["map-row", "rooterror", "0px"],
      ["map-row", "k1replying", "24px"],
      ["map-row", "k2", "48px"],
      ["map-heading", "Standalone", "72px"],
      ["map-row", "side⇢ merged", "96px"],
    ]);
    expect(within(row("root")).getByText("root").style.fontWeight).toBe("600");
    expect(within(row("k1")).getByText("k1").style.fontWeight).toBe("400");
    expect(row("k1").style.paddingLeft).toBe("37px");
    expect((row("k1").querySelector(".map-dot") as HTMLElement).style.left).toBe("21px");
    expect(container.querySelector(".map-bracket")!.getAttribute("d")).toBe("M208 29 h4 V67 h-4");
    expect(container.querySelectorAll(".map-rails path")).toHaveLength(4);
  });

  it("marks the window last raised, and lets only rows added later enter", () => {
    showMap();
    act(() => store().bringToFront("k2"));
    expect(row("k2").getAttribute("aria-current")).toBe("true");
    expect(row("root").hasAttribute("aria-current")).toBe(false);
    act(() => store().setView(canvasOf([...specs, { id: "k3", parent: ["root", "r1"] }], 2)));
    expect([row("root"), row("k3")].map((element) => element.getAttribute("data-enter"))).toEqual(["none", "branch"]);
  });

  it("a row leaves focus mode, centres its window and raises it", () => {
    // With reduced motion the camera lands at once instead of gliding.
    vi.stubGlobal("matchMedia", () => ({ matches: true, addEventListener: () => undefined, removeEventListener: () => undefined }));
    showMap();
    setViewportSize({ w: 1000, h: 800 });
    store().setFocused("k1");
    useCameraStore.getState().setCamera({ x: 0, y: 0, zoom: 0.5 });
    fireEvent.click(row("root"));
    expect(store().focusedThread).toBeNull();
    expect(useCameraStore.getState().camera).toEqual({ x: 500 - 300 * 0.5, y: 400 - 350 * 0.5, zoom: 0.5 });
    expect(store().front.at(-1)).toBe("root");
    setViewportSize({ w: 0, h: 0 });
  });
});

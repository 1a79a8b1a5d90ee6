import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import controlsCss from "../styles/controls.css?raw";
import { ICONS, Icon, type IconName } from "../src/controls/Icon";
import { ModalDialog } from "../src/controls/ModalDialog";
import { TipButton } from "../src/controls/TipButton";

afterEach(cleanup);

function DialogHost({ onClose = () => {} }: { onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      {open && (
        <ModalDialog
          title="Compare"
          onClose={() => {
            onClose();
            setOpen(false);
          }}
        >
          <p>text</p>
          <input aria-label="first field" />
          <button>Run</button>
        </ModalDialog>
      )}
    </>
  );
}

describe("ModalDialog", () => {
  it("takes the focus when it opens and gives it back when it closes", () => {
    render(<DialogHost />);
    const opener = screen.getByText("Open");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText("first field"));
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it.each([
    ["Escape anywhere in the page", () => fireEvent.keyDown(document.body, { key: "Escape" }), 1],
    ["a press on the backdrop", () => fireEvent.mouseDown(document.querySelector(".modal-backdrop")!), 1],
    ["a press inside the dialog", () => fireEvent.mouseDown(screen.getByText("text")), 0],
    ["another key", () => fireEvent.keyDown(document.body, { key: "Enter" }), 0],
  ])("%s", (_name, act, closes) => {
    const onClose = vi.fn();
    render(<DialogHost onClose={onClose} />);
    fireEvent.click(screen.getByText("Open"));
    act();
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it("is a labelled modal dialog at the end of the body, with actions beside the title", () => {
    render(
      <ModalDialog title="Merge" onClose={() => {}} className="merge-dialog" actions={<button>Help</button>}>
        body
      </ModalDialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "Merge" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.className).toBe("modal merge-dialog");
    expect(dialog.querySelector(".modal-header")?.textContent).toBe("MergeHelp");
    expect(document.body.lastElementChild?.contains(dialog)).toBe(true);
  });

  it("leaves Tab alone, so the focus may leave the dialog", () => {
    render(<DialogHost />);
    fireEvent.click(screen.getByText("Open"));
    const tab = new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true });
    act(() => {
      document.activeElement!.dispatchEvent(tab);
    });
    expect(tab.defaultPrevented).toBe(false);
  });
});

describe("TipButton", () => {
  it("is a button named by its label, with the tip below it", () => {
    render(
      <TipButton label="Fit all threads" className="zoom" onClick={() => {}}>
        x
      </TipButton>,
    );
    const button = screen.getByRole("button", { name: "Fit all threads" });
    expect(button.getAttribute("type")).toBe("button");
    expect(button.className).toBe("tip-button zoom");
    const tip = button.querySelector(".tip")!;
    expect(tip.className).toBe("tip tip-below");
    expect(tip.textContent).toBe("Fit all threads");
    expect(tip.getAttribute("aria-hidden")).toBe("true");
  });

  it("shows its own tip text at the chosen side", () => {
    render(<TipButton label="Models & keys" tip="Models" tipSide="below-end" />);
    const tip = screen.getByRole("button", { name: "Models & keys" }).querySelector(".tip")!;
    expect(tip.className).toBe("tip tip-below-end");
    expect(tip.textContent).toBe("Models");
  });

  it("never shows its tooltip while disabled", () => {
    const style = document.createElement("style");
    style.textContent = controlsCss;
    document.head.appendChild(style);
    render(
      <>
        <TipButton label="On" />
        <TipButton label="Off" disabled />
      </>,
    );
    const visibility = (name: string) =>
      getComputedStyle(screen.getByRole("button", { name }).querySelector(".tip")!).visibility;
    expect(visibility("Off")).toBe("hidden");
    expect(visibility("On")).not.toBe("hidden");
    style.remove();
  });
});

describe("tooltips under a modal dialog", () => {
  it("hide while the dialog is open, and the dialog's own still show", () => {
    const style = document.createElement("style");
    style.textContent = controlsCss;
    document.head.appendChild(style);
    const visibility = (name: string) =>
      getComputedStyle(screen.getByRole("button", { name }).querySelector(".tip")!).visibility;
    const withDialog = (open: boolean) => (
      <>
        <TipButton label="Models & keys" />
        {open && (
          <ModalDialog title="Models & keys" onClose={() => {}}>
            <TipButton label="Check again" />
          </ModalDialog>
        )}
      </>
    );
    const { rerender } = render(withDialog(false));
    expect(visibility("Models & keys")).not.toBe("hidden");
    rerender(withDialog(true));
    expect([visibility("Models & keys"), visibility("Check again")]).toEqual(["hidden", "visible"]);
    rerender(withDialog(false));
    expect(visibility("Models & keys")).not.toBe("hidden");
    style.remove();
  });
});

describe("Icon", () => {
  it.each(Object.keys(ICONS) as IconName[])("%s is a 16-pixel image hidden from assistive technology", (name) => {
    const { container } = render(<Icon name={name} />);
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("class")).toBe("icon");
    expect(svg.getAttribute("viewBox")).toBe("0 0 16 16");
    expect(svg.getAttribute("stroke")).toBe("currentColor");
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect(svg.getAttribute("focusable")).toBe("false");
    expect(svg.children.length).toBeGreaterThan(0);
  });
});

import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { MergeItemView } from "../src/blocks/MergeItemView";
import { documentName, showAttachmentMarkers } from "../src/blocks/mergeText";
import type { MergeItem } from "../src/records/records";
import { installFakeNative } from "./harness";

describe("merged turn texts", () => {
  it.each([
    ['Document "report.pdf"', "report.pdf"],
    ['Document "report.pdf" (3 pages)', "report.pdf"],
    ['Document "say "hi" (draft).txt" (1 page)', 'say "hi'],
    ['Document "a "quoted" name"', 'a "quoted" name'],
    ['Document "unclosed', 'Document "unclosed'],
    ["Notes from Ana", "Notes from Ana"],
    ['Documents "x"', 'Documents "x"'],
  ])("the document name of %s is %s", (label, name) => {
    expect(documentName(label)).toBe(name);
  });

  it.each([
    ["See \u0001att:f1:notes.txt\u0001 first", "See 📎 notes.txt first"],
    ["\u0001att:f1:a.md\u0001 and \u0001att:f2:b c.pdf\u0001", "📎 a.md and 📎 b c.pdf"],
    ["no markers, \u0001 alone", "no markers, \u0001 alone"],
  ])("markers in %j read %j", (text, shown) => {
    expect(showAttachmentMarkers(text)).toBe(shown);
  });
});

describe("MergeItemView", () => {
  const item: MergeItem = {
    id: "m1",
    source: { threadId: "a", blockId: "a1" },
    sourceName: "Budget",
    afterMessage: null,
    createdAt: "t",
    slice: [
      { role: "user", text: "Read \u0001att:f9:notes.txt\u0001" },
      { role: "assistant", text: "Done." },
      { role: "context", label: 'Document "report.pdf" (2 pages)', text: "", attachment: "f1" },
      { role: "context", label: "Shelf item", text: "Some context" },
    ],
  };

  it("opens and closes the merged turns, each under its role", () => {
    installFakeNative();
    const { container } = render(<MergeItemView item={item} />);
    const toggle = screen.getByRole("button", { name: "⤶ Context merged from Budget" });
    expect(container.querySelector(".merge-item")!.getAttribute("data-merge-id")).toBe("m1");
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect(container.querySelector(".merge-slice")).toBeNull();
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    const turns = [...container.querySelectorAll(".merge-turn")];
    expect(turns.map((turn) => turn.querySelector(".role-label")!.textContent)).toEqual([
      "You",
      "Assistant",
      'Document "report.pdf" (2 pages)',
      "Shelf item",
    ]);
    expect(turns[0].textContent).toContain("📎 notes.txt");
    const chip = turns[2].querySelector(".file-chip")!;
    expect([chip.getAttribute("data-chip"), chip.querySelector(".file-chip-name")!.textContent]).toEqual(["f1", "report.pdf"]);
    expect(turns[3].textContent).toContain("Some context");
    fireEvent.click(toggle);
    expect(container.querySelector(".merge-slice")).toBeNull();
  });
});

// File kinds by extension, size texts, labels and the status line of a shelf file.
import { describe, expect, it } from "vitest";

import { shelfItemLabel } from "../src/shelf/shelfItems";
import { attachmentStatus, kindLabel, kindOfPath, sizeText } from "../src/state/fileKinds";
import { attachment, blockItem, fileItem, shelfView } from "./dropScene";

describe("kindOfPath", () => {
  it.each([
    ["a.MD", "markdown"],
    ["notes.markdown", "markdown"],
    [".md", null],
    ["notes.", null],
    ["dir.d/file", null],
    ["C:\\x\\y.txt", "text"],
    ["a.tar.gz", null],
    ["/home/u/Report.PDF", "pdf"],
    ["/p/page.htm", "html"],
    ["/p/photo.jpeg", "image"],
    ["/p/table.csv", "csv"],
    ["/p/letter.docx", "docx"],
    ["README", null],
  ])("%s → %s", (path, kind) => {
    expect(kindOfPath(path)).toBe(kind);
  });
});

describe("sizeText", () => {
  it.each([
    [0, "1 KB"],
    [400, "1 KB"],
    [1500, "2 KB"],
    [999_999, "1000 KB"],
    [1_000_000, "1.0 MB"],
    [2_345_678, "2.3 MB"],
  ])("%d bytes → %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

describe("labels", () => {
  it("names each kind, and an unknown kind by itself", () => {
    expect(["pdf", "docx", "markdown", "text", "html", "csv", "image", "rtf"].map(kindLabel)).toEqual([
      "PDF",
      "Word",
      "Markdown",
      "Text",
      "HTML",
      "CSV",
      "Image",
      "rtf",
    ]);
  });

  it.each([
    [fileItem("s1", "a1"), "Plan.pdf"],
    [fileItem("s2", "gone"), "(missing file)"],
    [blockItem("s3", "t1", "b1", "\n\n  # Heading line\nbody"), "# Heading line"],
    [blockItem("s4", "t1", "b1", `${"x".repeat(80)}\nmore`), "x".repeat(60)],
    [blockItem("s5", "t1", "b1", "   \n "), "Block"],
  ])("drag label of %o is %s", (item, label) => {
    expect(shelfItemLabel(item, shelfView(1, [item], [attachment("a1", "Plan.pdf")]))).toBe(label);
  });
});

describe("attachmentStatus", () => {
  it.each([
    [undefined, [], "File missing"],
    [attachment("a1", "x.pdf"), ["a1"], "File missing"],
    [attachment("a1", "x.pdf", { text: { status: "empty" } }), [], "No text found"],
    [attachment("a1", "x.pdf", { text: { status: "failed", reason: "bad" } }), [], "Couldn't read this file"],
    [attachment("a1", "x.pdf"), ["other"], null],
  ])("%o with missing %o → %s", (meta, missing, text) => {
    expect(attachmentStatus(meta, missing)).toBe(text);
  });
});

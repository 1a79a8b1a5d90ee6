// The end of a streaming reply shows as what it will become: fences and tables being written
// never show their syntax as text.
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { MarkdownView } from "../src/markdown/MarkdownView";
import { StreamingMarkdown } from "../src/markdown/StreamingMarkdown";
import { markdownChunks } from "../src/markdown/markdownChunks";
import { PIECES_PER_GROUP, StreamingPieces } from "../src/markdown/streamingPieces";
import { settledTail } from "../src/markdown/streamingTail";

describe("settledTail", () => {
  it.each([
    // A fence being opened or closed waits for its line to end; an open fence is code already.
    ["intro\n``", false, "intro"],
    ["```yaml\na: 1\n``", false, "```yaml\na: 1"],
    ["```yaml\na: 1\n", true, "```yaml\na: 1\n"],
    ["```yaml\n| not a row", false, "```yaml\n| not a row"],
    ["```\ncode\n```\n`inline` text", false, "```\ncode\n```\n`inline` text"],
    // A table's head row waits for its delimiter row, a row for its end.
    ["| a | b |", true, ""],
    ["| a | b |\n|--", false, ""],
    ["a | b\n|---|--", false, ""],
    ["| a | b |\n|---|---|", true, "| a | b |\n|---|---|"],
    ["| a | b |\n|---|---|\n| 1 | 2", false, "| a | b |\n|---|---|"],
    ["| a | b |\n|---|---|\n| 1 | 2 |", true, "| a | b |\n|---|---|\n| 1 | 2 |"],
    ["text\n\n| a | b |\n|-", false, "text\n"],
    // A line that cannot start a table or a fence shows as it is written.
    ["words and a | bar", false, "words and a | bar"],
    ["a | b\nmore words", false, "a | b\nmore words"],
    ["Title\n-", false, "Title"],
    ["- item", false, "- item"],
  ])("%j (ended: %s) shows %j", (text, ended, shown) => {
    expect(settledTail(text, ended)).toBe(shown);
  });
});

describe("StreamingMarkdown", () => {
  const shown = (text: string) => {
    const { container } = render(<StreamingMarkdown text={text} />);
    return { text: container.textContent ?? "", code: container.querySelectorAll("pre code").length, tables: container.querySelectorAll("table").length };
  };

  it("shows an open fence as a code block and waits for a table's delimiter row", () => {
    expect(shown("Intro\n\n```yaml\nname: trip\n")).toEqual({ text: "Introname: trip", code: 1, tables: 0 });
    expect(shown("Intro\n\n| item | cost |\n|---|")).toEqual({ text: "Intro", code: 0, tables: 0 });
    expect(shown("Intro\n\n| item | cost |\n|---|---|\n| rooms | 1")).toMatchObject({ tables: 1 });
    expect(shown("Intro\n\n| item | cost |\n|---|---|\n| rooms | 1").text).not.toContain("|");
  });

  it("keeps earlier pieces whole: only the last piece can still change", () => {
    expect(shown("| a |\n|---|\n| 1 |\n\nnext | x").tables).toBe(1);
  });
});

// A reply's footnote definitions are pieces and stored blocks of their own, apart from the
// paragraph that refers to them.
describe("footnotes apart from their references", () => {
  const blocks = ["Claim one[^1] and two[^note].", "[^1]: First source.", "[^note]: Second\n    source."];
  const reply = `${blocks.join("\n\n")}\n`;

  it("leave no piece empty while the reply streams, and show as the stored blocks do", () => {
    const { container, rerender } = render(<StreamingMarkdown text="" />);
    for (let length = 1; length <= reply.length; length++) {
      rerender(<StreamingMarkdown text={reply.slice(0, length)} />);
      const empty = [...container.querySelectorAll(".markdown")].filter((piece) => piece.textContent!.trim() === "");
      expect(empty.map((piece) => piece.outerHTML)).toEqual([]);
    }
    expect(container.textContent).toBe("Claim one[1] and two[note].\n[1] First source.\n\n[note] Second\nsource.\n");
    const stored = render(
      <>
        {blocks.map((md) => (
          <MarkdownView key={md} md={md} />
        ))}
      </>,
    ).container;
    expect(stored.innerHTML).toBe(container.innerHTML);
  });
});

describe("StreamingPieces", () => {
  // Lines whose start decides a piece only once they have ended, and fences and lists around
  // blank lines.
  const reply = Array.from({ length: 30 }, (_, n) =>
    [`## Part ${n}`, "", "- a", "- b", "", "---", "", "```py", "x = 1", "", "- not an item", "```", "", "1. one", "2) two", ""].join("\n"),
  ).join("\n");

  it("cuts every length of a growing text as a whole scan does, keeping full groups as they were", () => {
    const pieces = new StreamingPieces();
    let fullGroups: (readonly string[])[] = [];
    for (let length = 0; length <= reply.length; length += 1 + (length % 7)) {
      const text = reply.slice(0, length);
      const { groups, settledCount, open, ended } = pieces.update(text);
      expect([...groups.flat(), ...open]).toEqual(markdownChunks(text));
      expect(settledCount).toBe(groups.flat().length);
      expect(ended).toBe(text.slice(text.trimEnd().length).includes("\n"));
      fullGroups.forEach((group, index) => expect(groups[index]).toBe(group));
      fullGroups = groups.filter((group) => group.length === PIECES_PER_GROUP);
    }
    expect(fullGroups.length).toBeGreaterThan(1);
  });

  it("starts again on a text that does not continue the last one", () => {
    const pieces = new StreamingPieces();
    pieces.update(reply);
    const { groups, open } = pieces.update("Another reply\n\n- item");
    expect([...groups.flat(), ...open]).toEqual(["Another reply", "- item"]);
  });
});

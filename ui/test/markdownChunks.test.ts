// Where a streamed reply is cut into pieces that render apart: only where a block surely ends.
import { describe, expect, it } from "vitest";

import { markdownChunks } from "../src/markdown/markdownChunks";

describe("markdownChunks", () => {
  it.each([
    ["", []],
    ["\n\n  \n", []],
    ["one line", ["one line"]],
    ["## Head\n\nText **bold**\n\n", ["## Head", "Text **bold**"]],
    ["\n\nlead blank lines\n", ["lead blank lines"]],
    // Items at the margin become pieces of their own, of the same kind only.
    ["- a\n- b\n* c", ["- a", "- b\n* c"]],
    ["1. a\n2. b\n3) c", ["1. a", "2. b\n3) c"]],
    ["text\n- item", ["text\n- item"]],
    // A nested list or an indented line after a blank one stays with its item.
    ["- a\n  - a1\n- b", ["- a\n  - a1", "- b"]],
    ["- a\n\n  more of a\n\nafter", ["- a\n\n  more of a", "after"]],
    ["    code\n\n    more code\nnext", ["    code\n\n    more code\nnext"]],
    // Fenced code holds its blank lines and marker lines, closed by a fence as long or longer.
    ["```py\nx = 1\n\n- not an item\n```\n\nafter", ["```py\nx = 1\n\n- not an item\n```", "after"]],
    ["````\n```\n\nstill code\n````\nafter", ["````\n```\n\nstill code\n````\nafter"]],
    ["~~~\n```\n\nstill code\n~~~\n\nafter", ["~~~\n```\n\nstill code\n~~~", "after"]],
    ["``` a`b\n\nnot a fence", ["``` a`b", "not a fence"]],
    // An unfinished fence keeps the rest of the text.
    ["intro\n\n```html\n<p>\n\n<b>", ["intro", "```html\n<p>\n\n<b>"]],
    ["a\r\n\r\nb", ["a", "b"]],
  ])("cuts %j into %j", (text, pieces) => {
    expect(markdownChunks(text)).toEqual(pieces);
  });

  it("keeps every character but the blank lines between pieces", () => {
    let text = "";
    for (let n = 0; n < 50; n++) text += `## ${n}\n\nplan ${n}\n\n- x\n- y\n\n\`\`\`\nz ${n}\n\n\`\`\`\n\n`;
    const pieces = markdownChunks(text);
    expect(pieces).toHaveLength(50 * 5);
    expect(pieces.join("\n\n") + "\n\n").toBe(text.replaceAll("- x\n- y", "- x\n\n- y"));
  });
});

// What the end of a streaming text shows: it renders as what it will become, never as syntax
// that jumps into another shape a moment later. The line still being written and the lines that
// only it can settle are held back while they would show as raw syntax:
// - a line of one or two backticks or tildes (a fence being opened or closed);
// - a table row not yet ended (its cells would show as text with bars);
// - a table's head row until the delimiter row under it has ended (until then it is text).
// An open fence needs nothing: it is already a code block to the end of the text.
import { closesFence, fenceOpenedBy } from "./markdownChunks";

const FENCE_BEING_WRITTEN = /^ {0,3}(`{1,2}|~{1,2})$/;
const ROW = /^ {0,3}\|/;
// A delimiter row or the start of one: bars, dashes, colons and spaces only.
const DELIMITER_SO_FAR = /^ {0,3}\|?[ \t]*[-:][-:| \t]*$/;
const DELIMITER = /^ {0,3}\|?[ \t]*:?-+:?[ \t]*(\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
const BLANK = /^[ \t]*$/;

// `text`, the last piece of a streaming reply; `ended`, whether its last line has ended.
export function settledTail(text: string, ended: boolean): string {
  const lines = text.split("\n");
  const writing = ended ? null : lines.pop()!;
  let fence: string | null = null;
  let paragraph = 0; // where the last run of lines that are not blank starts
  lines.forEach((line, at) => {
    if (fence !== null) {
      if (closesFence(line, fence)) fence = null;
    } else if (BLANK.test(line)) {
      paragraph = at + 1;
    } else {
      fence = fenceOpenedBy(line);
    }
  });
  if (fence !== null) {
    return writing === null || FENCE_BEING_WRITTEN.test(writing) ? lines.join("\n") : text;
  }
  const holdWriting = writing !== null && (FENCE_BEING_WRITTEN.test(writing) || ROW.test(writing) || DELIMITER_SO_FAR.test(writing));
  const run = lines.slice(paragraph);
  const isTable = run.some((line, at) => at > 0 && DELIMITER.test(line) && (line.includes("|") || run[at - 1].includes("|")));
  const last = lines.at(-1);
  const holdHead = !isTable && last !== undefined && last.includes("|") && (writing === null || writing === "" || holdWriting);
  if (holdHead) return lines.slice(0, -1).join("\n");
  return holdWriting ? lines.join("\n") : text;
}

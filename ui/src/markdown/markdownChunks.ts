// A streamed text cut where a top-level block surely ends, so a growing reply re-renders only
// its last piece: outside fenced code, at a blank line when the next line starts at the margin
// (an indented line after a blank one can still belong to a list item or be code), and between
// the items of a list at the margin, as a finished message is split into blocks. The pieces are
// trimmed at the end as those blocks are, so the HTML rendered while the reply streams serves
// its finished blocks.

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const FENCE_CLOSE = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;
const BLANK = /^[ \t]*\r?$/;
// A list item's first line at the margin: its marker, bullet or number with its delimiter.
const ITEM = /^([-*+]|\d{1,9}[.)])(?:[ \t]|$)/;

// The kind of item a line starts ("-", "*", "+", "." or ")"), if it starts one.
function itemKind(line: string): string | null {
  const marker = ITEM.exec(line)?.[1];
  return marker === undefined ? null : marker.at(-1)!;
}

// The fence a line opens, if any: a backtick fence's info string holds no backtick.
export function fenceOpenedBy(line: string): string | null {
  const match = FENCE_OPEN.exec(line);
  if (!match) return null;
  const [, fence, info] = match;
  return fence.startsWith("`") && info.includes("`") ? null : fence;
}

export function closesFence(line: string, fence: string): boolean {
  const match = FENCE_CLOSE.exec(line);
  return match !== null && match[1][0] === fence[0] && match[1].length >= fence.length;
}

// Where each piece of `text` starts, scanning from `from`: 0, or a piece's start found before,
// where the scan's state is the same as at the text's start.
export function chunkStarts(text: string, from = 0): number[] {
  const starts: number[] = [];
  let fence: string | null = null;
  let afterBlank = false;
  let item: string | null = null; // the kind of item the current piece is
  for (let at = from; at < text.length; ) {
    const newline = text.indexOf("\n", at);
    const end = newline < 0 ? text.length : newline;
    const line = text.slice(at, end);
    if (fence !== null) {
      if (closesFence(line, fence)) fence = null;
    } else if (BLANK.test(line)) {
      afterBlank = true;
    } else {
      const kind = itemKind(line);
      if (starts.length === 0 || (afterBlank && line[0] !== " " && line[0] !== "\t") || (kind !== null && kind === item)) {
        starts.push(at);
        item = kind;
      }
      afterBlank = false;
      fence = fenceOpenedBy(line);
    }
    at = end + 1;
  }
  return starts;
}

// The piece of `text` starting at `starts[index]`, trimmed at its end.
export function pieceAt(text: string, starts: readonly number[], index: number): string {
  return text.slice(starts[index], starts[index + 1] ?? text.length).trimEnd();
}

export function markdownChunks(text: string): string[] {
  const starts = chunkStarts(text);
  return starts.map((_, index) => pieceAt(text, starts, index));
}

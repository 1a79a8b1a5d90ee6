// The text of a reply being written: cut into pieces where a block surely ends, so each frame
// renders again only the piece being written, whose end shows as what it will become.
import { useMemo } from "react";

import { markdownChunks } from "./markdownChunks";
import { MarkdownView } from "./MarkdownView";
import { settledTail } from "./streamingTail";

export function StreamingMarkdown({ text }: { text: string }) {
  const pieces = useMemo(() => {
    const chunks = markdownChunks(text);
    const last = chunks.pop();
    if (last === undefined) return chunks;
    const ended = text.slice(text.trimEnd().length).includes("\n");
    const tail = settledTail(last, ended).trimEnd();
    return tail === "" ? chunks : [...chunks, tail];
  }, [text]);
  return pieces.map((piece, index) => <MarkdownView key={index} md={piece} streaming />);
}

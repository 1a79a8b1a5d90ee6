// The text of a reply being written: cut into pieces where a block surely ends, so each frame
// renders again only the piece being written, whose end shows as what it will become.
import { memo, useMemo, useRef } from "react";

import { MarkdownView } from "./MarkdownView";
import { StreamingPieces } from "./streamingPieces";
import { settledTail } from "./streamingTail";

// A full group never changes: a frame passes over it with one comparison.
const SettledGroup = memo(function SettledGroup({ pieces }: { pieces: readonly string[] }) {
  return pieces.map((piece, index) => <MarkdownView key={index} md={piece} streaming />);
});

export function StreamingMarkdown({ text }: { text: string }) {
  const kept = useRef<StreamingPieces | null>(null);
  kept.current ??= new StreamingPieces();
  const { groups, settledCount, open } = useMemo(() => {
    const pieces = kept.current!.update(text);
    const last = pieces.open.pop();
    if (last === undefined) return pieces;
    const tail = settledTail(last, pieces.ended).trimEnd();
    return tail === "" ? pieces : { ...pieces, open: [...pieces.open, tail] };
  }, [text]);
  return (
    <>
      {groups.map((group, index) => (
        <SettledGroup key={index} pieces={group} />
      ))}
      {open.map((piece, index) => (
        <MarkdownView key={settledCount + index} md={piece} streaming />
      ))}
    </>
  );
}

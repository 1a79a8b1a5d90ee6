// The pieces of a reply being written, kept from frame to frame. The text only grows while a
// reply streams: the scan goes on from the last piece whose start is certain, the pieces before
// it are kept as they were, in groups that stay the same objects once full, so a frame's work
// is the piece being written, not the whole reply.
import { chunkStarts, pieceAt } from "./markdownChunks";

// Settled pieces a group holds.
export const PIECES_PER_GROUP = 64;

export interface StreamingText {
  // The settled pieces, in groups: every group but the last is full and never changes.
  groups: readonly (readonly string[])[];
  // How many pieces the groups hold.
  settledCount: number;
  // The pieces after them, which the text still being written can change; the last one is
  // being written.
  open: string[];
  // Whether the text's last line has ended.
  ended: boolean;
}

export class StreamingPieces {
  private text = "";
  private groups: (readonly string[])[] = [];
  private settledCount = 0;
  // Where the first piece that is not settled starts.
  private resumeAt = 0;

  update(text: string): StreamingText {
    if (!text.startsWith(this.text)) {
      this.groups = [];
      this.settledCount = 0;
      this.resumeAt = 0;
    }
    this.text = text;
    const starts = chunkStarts(text, this.resumeAt);
    // A piece's start is certain once the line it starts at has ended: until then the line can
    // still become something that does not start a piece ("-" becoming "---").
    let certain = 0;
    for (let index = starts.length - 1; index > 0; index--) {
      if (text.indexOf("\n", starts[index]) >= 0) {
        certain = index;
        break;
      }
    }
    if (certain > 0) {
      this.settle(Array.from({ length: certain }, (_, index) => pieceAt(text, starts, index)));
      this.resumeAt = starts[certain];
    }
    const open = starts.slice(certain).map((_, index) => pieceAt(text, starts, certain + index));
    const last = starts.length > 0 ? text.slice(starts.at(-1)) : "";
    const ended = last.slice(last.trimEnd().length).includes("\n");
    return { groups: this.groups, settledCount: this.settledCount, open, ended };
  }

  private settle(pieces: string[]): void {
    this.groups = [...this.groups];
    for (const piece of pieces) {
      const last = this.groups.at(-1);
      if (last === undefined || last.length === PIECES_PER_GROUP) this.groups.push([piece]);
      else this.groups[this.groups.length - 1] = [...last, piece];
    }
    this.settledCount += pieces.length;
  }
}

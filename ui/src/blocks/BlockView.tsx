// One block of a message: its markdown and, inside the same box, its notes, so hovering a
// comment still counts as hovering the block.
import type { ReactNode } from "react";

import type { Block, Message } from "../commands/records";
import { MarkdownView } from "../markdown/MarkdownView";

export interface BlockViewProps {
  threadId: string;
  block: Block;
  role: Message["role"];
  holdPictures: boolean;
  children?: ReactNode;
}

export function BlockView({ threadId, block, role, holdPictures, children }: BlockViewProps) {
  return (
    <div className="block" data-block-id={block.id} data-thread-id={threadId} data-role={role}
      style={{ marginLeft: block.depth * 20 }}>
      <div className="block-content">
        <MarkdownView md={block.md} holdPicturesKey={holdPictures ? `${threadId}:${block.id}` : null} />
      </div>
      {children}
    </div>
  );
}

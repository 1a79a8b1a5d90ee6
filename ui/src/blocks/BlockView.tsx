// One block of a message: its markdown and, inside the same box, its notes, so hovering a
// comment still counts as hovering the block. The box takes the keyboard focus, which shows its
// toolbar; Tab goes on into the toolbar's buttons.
import type { ReactNode } from "react";

import { MarkdownView } from "../markdown/MarkdownView";
import type { Block, Message } from "../records/records";
import { BlockEngaged, useBlockEngagement } from "./blockEngagement";

export interface BlockViewProps {
  threadId: string;
  block: Block;
  role: Message["role"];
  holdPictures: boolean;
  children?: ReactNode;
}

export function BlockView({ threadId, block, role, holdPictures, children }: BlockViewProps) {
  const { engagement, box, handlers } = useBlockEngagement();
  return (
    <div ref={box} className="block" data-block-id={block.id} data-thread-id={threadId} data-role={role} tabIndex={0}
      style={block.depth > 0 ? { marginLeft: block.depth * 20 } : undefined} {...handlers}>
      <MarkdownView md={block.md} holdPicturesKey={holdPictures ? `${threadId}:${block.id}` : null} />
      <BlockEngaged.Provider value={engagement}>{children}</BlockEngaged.Provider>
    </div>
  );
}

// One thread of the open canvas: header, messages with their blocks and merged context, the
// reply being written, the error line and the composer; in a window or enlarged in focus mode.
import { AnimatePresence, motion } from "motion/react";
import {
  Fragment,
  memo,
  useCallback,
  useLayoutEffect,
  useRef,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";

import { BlockNotes, type BlockNotesProps } from "../blocks/BlockNotes";
import { BlockView } from "../blocks/BlockView";
import { MergeItemView } from "../blocks/MergeItemView";
import { useBlockActions } from "../blocks/useBlockActions";
import { FileChip } from "../controls/FileChip";
import { useReducedMotion } from "../motion/useReducedMotion";
import type { Block, CanvasView, Message, Thread } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import type { ThreadNode } from "../state/threadNode";
import { Composer } from "./Composer";
import { DocumentHeading } from "./DocumentHeading";
import { StickToEnd, stickToEnd, type ScrollMemory } from "./stickToEnd";
import { ErrorLine, StreamingBubble } from "./StreamingReply";
import { retryReply, setCollapsed, stopReply } from "./threadActions";
import { ThreadHeader } from "./ThreadHeader";
import { metaOf, threadFacts } from "./threadRules";
import { useGrowingCount } from "./useGrowingCount";

export interface ThreadViewProps {
  node: ThreadNode;
  inFocus?: boolean;
  onFocusToggle?: () => void;
  onGripPointerDown?: (event: ReactPointerEvent) => void;
  standalone?: boolean;
}

export function ThreadView({ node, inFocus = false, onFocusToggle, onGripPointerDown, standalone = false }: ThreadViewProps) {
  const { thread } = node;
  const id = thread.id;
  const view = useCanvasStore((state) => state.view);
  const streaming = useCanvasStore((state) => state.streaming[id] !== undefined);
  const activity = useCanvasStore((state) => state.activity[id]);
  const doneMessage = useCanvasStore((state) => state.doneMessage[id]);
  const error = useCanvasStore((state) => state.errors[id]);
  const reduced = useReducedMotion();
  const { notesProps, dialogs } = useBlockActions(thread);
  if (!view) return null;

  const facts = threadFacts(thread, view, { error, doneMessage }, inFocus);
  const showBubble = (facts.busy && !facts.replyFinished) || streaming;
  const fade = reduced ? { duration: 0.12, ease: "linear" as const } : undefined;

  return (
    <section className={inFocus ? "thread thread-focus" : "thread"} data-thread-id={id} data-thread-box={id}
      style={{ borderLeft: `4px solid ${node.color}` }}>
      <ThreadHeader
        node={node}
        collapsed={facts.collapsed}
        busy={facts.busy}
        error={error}
        canRetry={facts.canRetry}
        onToggle={() => void setCollapsed(id, !facts.collapsed)}
        onStop={() => stopReply(id)}
        onRetry={() => retryReply(id)}
        focused={inFocus}
        onFocus={onFocusToggle}
        onGripPointerDown={inFocus ? undefined : onGripPointerDown}
        standalone={standalone}
      />
      <AnimatePresence initial={false}>
        {!facts.collapsed && (
          <motion.div
            key="body"
            className={inFocus ? "thread-body focus-body" : "thread-body"}
            data-thread-body={id}
            initial={{ opacity: 0 }}
            animate={{ opacity: 1, transition: fade ?? { duration: 0.26, ease: "easeOut" } }}
            exit={{ opacity: 0, transition: fade ?? { duration: 0.22, ease: "easeIn" } }}
          >
            <MessageList thread={thread} view={view} inFocus={inFocus} notesProps={notesProps} bubble={showBubble} activity={activity}>
              {facts.busy && !facts.replyFinished && (
                <button type="button" className="reply-control stop-button" onClick={() => stopReply(id)}>
                  Stop
                </button>
              )}
              <ErrorLine error={error} canRetry={facts.canRetry} onRetry={() => retryReply(id)} />
            </MessageList>
            <Composer thread={thread} busy={facts.busy} />
          </motion.div>
        )}
      </AnimatePresence>
      {dialogs}
    </section>
  );
}

interface MessageListProps {
  thread: Thread;
  view: CanvasView;
  inFocus: boolean;
  notesProps: (blockId: string) => BlockNotesProps;
  // Whether the reply being written shows, and its activity line.
  bubble: boolean;
  activity: string | undefined;
  children: ReactNode;
}

interface BlockItemProps {
  threadId: string;
  block: Block;
  role: Message["role"];
  notesProps: (blockId: string) => BlockNotesProps;
}

// A block with its notes, rendered again only when what it shows changed: a list growing by
// steps leaves the blocks it has alone.
const BlockItem = memo(function BlockItem({ threadId, block, role, notesProps }: BlockItemProps) {
  return (
    <BlockView threadId={threadId} block={block} role={role} holdPictures={role === "document"}>
      <BlockNotes {...notesProps(block.id)} />
    </BlockView>
  );
});

function MessageList({ thread, view, inFocus, notesProps, bubble, activity, children }: MessageListProps) {
  const list = useRef<HTMLDivElement>(null);
  const memory = useRef<ScrollMemory>({ lastHeight: null });
  const stick = useCallback(() => {
    if (list.current) stickToEnd(list.current, memory.current);
  }, []);
  // A list still growing, and the step that ends its growth, leave the rule to the size observer
  // below, which runs after the page's own layout: asking for the list's height after a render
  // lays out the whole page as it stands then, so a canvas opening with dozens of growing windows
  // laid itself out once for every step and every window that came in.
  const leftToObserver = useRef(false);
  useLayoutEffect(() => {
    if (!leftToObserver.current) stick();
  });
  // Sizes change without a render too: the list's box when the header above it grows with a late
  // title, its items when a font or a picture arrives or a growing list takes its next step. Each
  // such change runs the rule again.
  const sizes = useRef<ResizeObserver | null>(null);
  useLayoutEffect(() => {
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(stick);
    sizes.current = observer;
    observer.observe(list.current!);
    return () => observer.disconnect();
  }, [stick]);
  useLayoutEffect(() => {
    for (const item of list.current?.children ?? []) sizes.current?.observe(item);
  });

  // A long reply comes in over a few frames; meanwhile a bubble that showed stays, held at its
  // text, so the reply never leaves the screen.
  const total = thread.messages.reduce((sum, message) => sum + message.blocks.length, 0);
  const count = useGrowingCount(total, list);
  const growing = count < total;
  const before = useRef({ total, count });
  const grewOnly = before.current.total === total && before.current.count !== count;
  leftToObserver.current = typeof ResizeObserver === "function" && (growing || grewOnly);
  before.current = { total, count };
  const bubbleShown = useRef(false);
  const showBubble = bubble || (growing && bubbleShown.current);
  useLayoutEffect(() => {
    bubbleShown.current = showBubble;
  });
  let left = count;

  const mergesAfter = (messageId: string | null) =>
    thread.notes.merges.filter((item) => item.afterMessage === messageId).map((item) => <MergeItemView key={item.id} item={item} />);

  const renderMessage = (message: Message) => {
    const attached = message.role === "user" ? (thread.notes.attached?.[message.id] ?? []) : [];
    const blocks = message.blocks.slice(0, Math.max(0, left));
    left -= blocks.length;
    // While the held bubble still shows the reply, its blocks come in out of sight (laid out
    // step by step, at the width they will have), so the reply is never on screen twice.
    const filling = showBubble && blocks.length < message.blocks.length;
    return (
      <div
        className={`message message-${message.role}${filling ? " message-filling" : ""}`}
        data-message-id={message.id}
        aria-hidden={filling || undefined}
      >
        {message.role === "document" && <DocumentHeading item={thread.notes.documents?.[message.id]} view={view} />}
        {attached.length > 0 && (
          <div className="chips">
            {attached.map((item, index) => (
              <FileChip key={index} attached={item} meta={item.kind === "file" ? metaOf(view, item.id) : undefined} />
            ))}
          </div>
        )}
        {blocks.map((block) => (
          <BlockItem key={block.id} threadId={thread.id} block={block} role={message.role} notesProps={notesProps} />
        ))}
      </div>
    );
  };

  return (
    <div ref={list} className={inFocus ? "messages focus-scroll" : "messages"} data-window-scroll={inFocus ? undefined : thread.id}>
      <StickToEnd.Provider value={stick}>
        {mergesAfter(null)}
        {thread.messages.map((message) => (
          <Fragment key={message.id}>
            {renderMessage(message)}
            {mergesAfter(message.id)}
          </Fragment>
        ))}
        {showBubble && <StreamingBubble threadId={thread.id} activity={activity} held={growing} />}
        {children}
      </StickToEnd.Provider>
    </div>
  );
}

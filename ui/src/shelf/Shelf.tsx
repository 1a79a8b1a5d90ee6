// The shelf ("Artifacts") at the right of the canvas: files and extracted blocks, with the
// imports still being read. Items are dragged out onto threads or the canvas.
import { AnimatePresence, motion } from "motion/react";
import type { KeyboardEvent, PointerEvent as ReactPointerEvent } from "react";

import { attachmentOpen, attachmentReveal, attachmentText, shelfRemove } from "../commands/commands";
import { MarkdownView } from "../markdown/MarkdownView";
import { useReducedMotion } from "../motion/useReducedMotion";
import type { CanvasView, ShelfItem } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { attachmentStatus, kindLabel, sizeText } from "../state/fileKinds";
import { applyView } from "../state/viewActions";
import { revealShelfSource } from "./revealShelfSource";
import { startShelfDrag } from "./shelfDrag";
import { attachmentOf, itemAsks, shelfItemLabel } from "./shelfItems";

export const COPY_FAILED = "Could not copy to the clipboard.";

const fade = (reduced: boolean) => (reduced ? { duration: 0.12, ease: "linear" as const } : null);

export function Shelf() {
  const railOpen = useCanvasStore((state) => state.railOpen);
  const view = useCanvasStore((state) => state.view);
  const reduced = useReducedMotion();
  const offset = reduced ? 0 : 24;
  return (
    <AnimatePresence>
      {railOpen && view && (
        <motion.aside
          key="shelf"
          className="shelf"
          aria-labelledby="shelf-title"
          data-rail=""
          data-slide="shelf"
          initial={{ opacity: 0, x: offset }}
          animate={{ opacity: 1, x: 0 }}
          exit={{ opacity: 0, x: offset }}
          transition={fade(reduced) ?? { duration: 0.2, ease: "easeOut" }}
        >
          <h2 id="shelf-title" className="shelf-title">
            Artifacts
          </h2>
          <ShelfContent view={view} reduced={reduced} />
        </motion.aside>
      )}
    </AnimatePresence>
  );
}

// The list stays mounted while the panel is open, so the first item added to an empty shelf
// enters like any other.
function ShelfContent({ view, reduced }: { view: CanvasView; reduced: boolean }) {
  const items = view.data.shelf.filter((item) => item.kind === "file" || item.source);
  const offset = reduced ? 0 : 16;
  return (
    <div className="shelf-items">
      {items.length === 0 && view.imports.length === 0 && (
        <p className="shelf-empty">Nothing here yet. Drop files here, or extract blocks from threads.</p>
      )}
      <AnimatePresence initial={false}>
        {items.map((item) => (
          <motion.div
            key={item.id}
            className="shelf-item"
            data-rail-item={item.id}
            initial={{ opacity: 0, x: offset }}
            animate={{ opacity: 1, x: 0 }}
            transition={fade(reduced) ?? { duration: 0.18, ease: "easeOut" }}
          >
            {item.kind === "file" ? <FileItem item={item} view={view} /> : <BlockItem item={item} view={view} />}
          </motion.div>
        ))}
      </AnimatePresence>
      {view.imports.map((ticket) => (
        <div key={ticket.ticket} className="shelf-item pending" data-rail-pending={ticket.ticket}>
          <div className="shelf-item-main">
            <div className="shelf-file-name">{ticket.name}</div>
            <div className="shelf-status">Reading…</div>
          </div>
        </div>
      ))}
    </div>
  );
}

async function copyText(text: Promise<string> | string): Promise<void> {
  try {
    await navigator.clipboard.writeText(await text);
  } catch {
    useCanvasStore.getState().setBanner(COPY_FAILED);
  }
}

function dragHandle(item: ShelfItem, view: CanvasView) {
  return (event: ReactPointerEvent<HTMLElement>) =>
    startShelfDrag(event, { id: item.id, label: shelfItemLabel(item, view), asks: itemAsks(item, view) });
}

function RemoveButton({ item }: { item: ShelfItem }) {
  return (
    <button type="button" className="shelf-action shelf-remove" aria-label="Remove from Artifacts" title="Remove from Artifacts" onClick={() => void applyView(shelfRemove(item.id))}>
      ×
    </button>
  );
}

function FileItem({ item, view }: { item: ShelfItem; view: CanvasView }) {
  const meta = attachmentOf(item, view);
  const status = attachmentStatus(meta, view.missing);
  const missing = status === "File missing";
  const copyable = meta !== undefined && !missing && meta.text.status === "ok" && meta.kind !== "image";
  return (
    <>
      <div className="shelf-item-main" onPointerDown={dragHandle(item, view)}>
        <div className="shelf-file-name">{meta?.name ?? "(missing file)"}</div>
        {meta && (
          <div className="shelf-source">
            <span className="shelf-badge">{kindLabel(meta.kind)}</span>
            <span className="shelf-size">{sizeText(meta.size)}</span>
          </div>
        )}
        {status && <div className="shelf-status">{status}</div>}
      </div>
      <div className="shelf-item-actions">
        {meta?.kind === "html" ? (
          <button type="button" className="shelf-action" disabled={missing} onClick={() => void applyView(attachmentReveal(meta.id))}>
            Show in folder
          </button>
        ) : (
          <button type="button" className="shelf-action" disabled={missing} onClick={() => meta && void applyView(attachmentOpen(meta.id))}>
            Open
          </button>
        )}
        <button type="button" className="shelf-action" disabled={!copyable} onClick={() => meta && void copyText(attachmentText(meta.id))}>
          Copy
        </button>
        <RemoveButton item={item} />
      </div>
    </>
  );
}

// Pictures of a block stay held back unless its message is an ordinary reply on the canvas.
function holdsPictures(item: ShelfItem, view: CanvasView): boolean {
  const message = item.source
    ? view.data.threads[item.source.threadId]?.messages.find((candidate) =>
        candidate.blocks.some((block) => block.id === item.source!.blockId),
      )
    : undefined;
  return message === undefined || message.role === "document";
}

function BlockItem({ item, view }: { item: ShelfItem; view: CanvasView }) {
  const source = item.source!;
  const reveal = () => void revealShelfSource(source);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    reveal();
  };
  return (
    <>
      <button type="button" className="shelf-item-main" onPointerDown={dragHandle(item, view)} onClick={reveal} onKeyDown={onKeyDown}>
        <div className="shelf-source">{view.data.threads[source.threadId]?.name ?? "(removed thread)"}</div>
        <MarkdownView md={item.md} holdPicturesKey={holdsPictures(item, view) ? `shelf:${item.id}` : null} />
      </button>
      <div className="shelf-item-actions">
        <button type="button" className="shelf-action" onClick={() => void copyText(item.md)}>
          Copy
        </button>
        <RemoveButton item={item} />
      </div>
    </>
  );
}

// Markdown in the page: GitHub-flavoured, raw HTML as text, links opened only by the system's
// handler, no images loaded, code as code, and the HTML and SVG blocks of finished text as
// live pictures.
import { memo, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";

import { nativeBridge } from "../bridge/nativeBridge";
import { useCanvasStore } from "../state/canvasStore";
import { renderedMarkdown, type KeptMarkdown } from "./markdownCache";
import type { PictureSource } from "./pictureBlocks";
import { pictureId } from "./pictureMemory";
import { PictureFrame } from "./PictureFrame";
import { usePicturePolicy } from "./picturePolicy";

export interface MarkdownViewProps {
  md: string;
  // A reply still streaming: pictures are not run yet.
  streaming?: boolean;
  // The picture key under which pictures are held back until the user shows them.
  holdPicturesKey?: string | null;
}

function linkOf(event: MouseEvent<HTMLElement>): HTMLAnchorElement | null {
  const target = event.target;
  const link = target instanceof Element ? target.closest("a[href]") : null;
  return link instanceof HTMLAnchorElement && event.currentTarget.contains(link) ? link : null;
}

// A click never follows a link inside the page: the system's handler opens it.
function openLink(event: MouseEvent<HTMLElement>) {
  const link = linkOf(event);
  if (!link) return;
  event.preventDefault();
  void nativeBridge()
    .openUrl(link.getAttribute("href")!)
    .catch(() => undefined);
}

function keepLinkInPage(event: MouseEvent<HTMLElement>) {
  if (linkOf(event)) event.preventDefault();
}

function HeldPicture({ pictureKey, code, children }: { pictureKey: string; code: ReactNode; children: ReactNode }) {
  const shown = useCanvasStore((state) => state.shownPictures[pictureKey] === true);
  if (shown) return <>{children}</>;
  return (
    <div className="held-picture">
      {code}
      <button type="button" className="show-picture" onClick={() => useCanvasStore.getState().showPicture(pictureKey)}>
        Show picture
      </button>
    </div>
  );
}

// Pictures held by their text wait under "{key}:{n}"; pictures held because one froze the page
// wait under their own id, so showing one shows its copies.
function Picture({ picture, number, holdKey, allHeld }: { picture: PictureSource; number: number; holdKey: string | null; allHeld: boolean }) {
  const code = (
    <pre>
      <code className={`language-${picture.info}`}>{picture.code}</code>
    </pre>
  );
  const id = pictureId(picture.lang, picture.source);
  const frame = <PictureFrame key={id} lang={picture.lang} source={picture.source} code={code} />;
  const key = holdKey !== null ? `${holdKey}:${number}` : allHeld ? `picture:${id}` : null;
  if (key === null) return frame;
  return (
    <HeldPicture pictureKey={key} code={code}>
      {frame}
    </HeldPicture>
  );
}

type InnerHtml = { __html: string };

// The slots the inserted HTML left for its pictures, found once that HTML is in the document.
function usePictureSlots(box: RefObject<HTMLDivElement | null>, inner: InnerHtml | null): Element[] {
  const [slots, setSlots] = useState<{ inner: InnerHtml; found: Element[] } | null>(null);
  useLayoutEffect(() => {
    if (inner === null || !box.current) return;
    setSlots({ inner, found: [...box.current.querySelectorAll("[data-picture-slot]")] });
  }, [box, inner]);
  return slots !== null && slots.inner === inner ? slots.found : [];
}

// The HTML object stays the same while the text does: React inserts the HTML again whenever the
// object changes, which would throw away the slots the pictures were put in.
function MarkdownHtml({ inner, box }: { inner: InnerHtml; box?: RefObject<HTMLDivElement | null> }) {
  return <div ref={box} className="markdown" onClick={openLink} onAuxClick={keepLinkInPage} dangerouslySetInnerHTML={inner} />;
}

function MarkdownWithPictures({ kept, holdKey }: { kept: KeptMarkdown; holdKey: string | null }) {
  const policy = usePicturePolicy();
  const box = useRef<HTMLDivElement>(null);
  const inner = policy.enabled ? kept.slottedInner! : kept.inner;
  const slots = usePictureSlots(box, policy.enabled ? inner : null);
  return (
    <>
      <MarkdownHtml inner={inner} box={box} />
      {slots.map((slot, number) =>
        createPortal(<Picture picture={kept.pictures[number]} number={number} holdKey={holdKey} allHeld={policy.held} />, slot, number),
      )}
    </>
  );
}

// Text without pictures, and text still streaming, which never runs them, is its HTML alone: a
// canvas shows thousands of such blocks.
export const MarkdownView = memo(function MarkdownView({ md, streaming = false, holdPicturesKey = null }: MarkdownViewProps) {
  const kept = renderedMarkdown(md);
  if (streaming || kept.slottedInner === null) return <MarkdownHtml inner={kept.inner} />;
  return <MarkdownWithPictures kept={kept} holdKey={holdPicturesKey} />;
});

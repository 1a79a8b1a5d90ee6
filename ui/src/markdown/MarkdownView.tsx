// Markdown in the page: GitHub-flavoured, raw HTML as text, links opened only by the system's
// handler, no images loaded, code as code, and the HTML and SVG blocks of finished text as
// live pictures.
import { memo, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";

import { nativeBridge } from "../bridge/nativeBridge";
import { useCanvasStore } from "../shell/canvasStore";
import { renderedMarkdown } from "./markdownCache";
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

// The slots the inserted HTML left for its pictures, found once that HTML is in the document.
function usePictureSlots(box: React.RefObject<HTMLDivElement | null>, html: string | null): Element[] {
  const [slots, setSlots] = useState<{ html: string; found: Element[] } | null>(null);
  useLayoutEffect(() => {
    if (html === null || !box.current) return;
    setSlots({ html, found: [...box.current.querySelectorAll("[data-picture-slot]")] });
  }, [box, html]);
  return slots !== null && slots.html === html ? slots.found : [];
}

export const MarkdownView = memo(function MarkdownView({ md, streaming = false, holdPicturesKey = null }: MarkdownViewProps) {
  const policy = usePicturePolicy();
  const box = useRef<HTMLDivElement>(null);
  const html = renderedMarkdown(md);
  const pictures = !streaming && policy.enabled && html.slotted !== null;
  const shown = pictures ? html.slotted! : html.html;
  const slots = usePictureSlots(box, pictures ? shown : null);
  // The same object while the HTML stays: React inserts it again whenever the object changes,
  // which would throw away the slots the pictures were put in.
  const inner = useMemo(() => ({ __html: shown }), [shown]);
  return (
    <>
      <div ref={box} className="markdown" onClick={openLink} onAuxClick={keepLinkInPage} dangerouslySetInnerHTML={inner} />
      {pictures &&
        slots.map((slot, number) =>
          createPortal(
            <Picture picture={html.pictures[number]} number={number} holdKey={holdPicturesKey} allHeld={policy.held} />,
            slot,
            number,
          ),
        )}
    </>
  );
});

// An HTML or SVG code block run as a live picture in a sandboxed frame: sized to its content,
// replaced by its code when the user asks or when it never reports, and dropped while its
// window is far from the visible part of the canvas.
import { useCallback, useEffect, useReducer, useRef, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";

import { pictureAddress, type PictureLang } from "./pictureDocument";
import { pictureId, sizeCache, useCodeChoice } from "./pictureMemory";
import { asPictureMessage } from "./pictureMessage";
import { initialSizing, onBoxWidth, onSizeReport, type SizeReport, type Sizing } from "./pictureSizing";
import { replayPictureInput } from "./replayInput";
import { usePictureFailure } from "./usePictureFailure";
import { useContentWidth, useNearCanvasView, usePageVisible } from "./usePictureVisibility";

export interface PictureFrameProps {
  lang: PictureLang;
  source: string;
  // The code block as the markdown shows it.
  code: ReactNode;
}

type SizingAction = { kind: "box"; width: number | null } | { kind: "size"; report: SizeReport };

function sizingReducer(state: Sizing, action: SizingAction): Sizing {
  if (action.kind === "box") return onBoxWidth(state, action.width);
  return onSizeReport(state, action.report) ?? state;
}

// The toggles belong to the picture: their clicks and keys never reach the block, window or
// shelf item around it. Every copy of the picture follows the choice.
function PictureToggle({ id, toCode }: { id: string; toCode: boolean }) {
  const setAsCode = useCodeChoice((state) => state.setAsCode);
  const keepInside = (event: MouseEvent | KeyboardEvent) => event.stopPropagation();
  return (
    <button type="button" className="picture-toggle" aria-label={toCode ? "Show code" : "Show picture"} onKeyDown={keepInside}
      onClick={(event) => {
        keepInside(event);
        setAsCode(id, toCode);
      }}>
      {toCode ? "Code" : "Picture"}
    </button>
  );
}

export function PictureFrame({ lang, source, code }: PictureFrameProps) {
  const id = pictureId(lang, source);
  const cached = sizeCache.get(id);
  const [sizing, dispatch] = useReducer(sizingReducer, cached?.h, initialSizing);
  const asCode = useCodeChoice((state) => state.asCode[id] === true);
  const box = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const near = useNearCanvasView(box);
  const pageVisible = usePageVisible();
  const watch = usePictureFailure(near && !asCode, pageVisible);
  const mode = watch.failed ? "failed" : asCode ? "code" : near ? "picture" : "placeholder";
  const boxWidth = useContentWidth(box, mode);

  useEffect(() => dispatch({ kind: "box", width: boxWidth }), [boxWidth]);

  const scale = useRef(sizing.scale);
  scale.current = sizing.scale;
  const heard = useRef(watch.heard);
  heard.current = watch.heard;

  const onMessage = useCallback((event: MessageEvent) => {
    const element = frame.current;
    if (!element || event.source === null || event.source !== element.contentWindow) return;
    const message = asPictureMessage(event.data);
    if (!message) return;
    if (message.kind !== "size") return replayPictureInput(element, message, scale.current);
    heard.current();
    dispatch({ kind: "size", report: { w: message.w, h: message.h, vw: message.vw } });
  }, []);

  useEffect(() => {
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [onMessage]);

  useEffect(() => {
    if (sizing.reported) sizeCache.set(id, { h: sizing.h, scale: sizing.scale });
  }, [id, sizing.reported, sizing.h, sizing.scale]);

  const drawnHeight = sizing.reported || !cached ? sizing.h * sizing.scale : cached.h * cached.scale;

  const frameElement = (pending: boolean) => (
    <iframe
      ref={frame}
      className={pending ? "picture-frame picture-pending" : "picture-frame"}
      title="Picture"
      sandbox="allow-scripts"
      src={pictureAddress(lang, source)}
      tabIndex={pending ? -1 : undefined}
      aria-hidden={pending || undefined}
      style={{
        width: sizing.frameW === null ? "100%" : `${sizing.frameW}px`,
        height: `${sizing.h}px`,
        transform: sizing.scale < 1 ? `scale(${sizing.scale})` : undefined,
      }}
    />
  );

  if (mode === "failed") {
    return (
      <div ref={box} className="picture-code" data-picture="">
        <div className="picture-failed">Couldn't show this picture</div>
        {code}
        {near && !asCode && frameElement(true)}
      </div>
    );
  }
  if (mode === "code") {
    return (
      <div ref={box} className="picture-code" data-picture="">
        <div className="picture-code-bar">
          <PictureToggle id={id} toCode={false} />
        </div>
        {code}
      </div>
    );
  }
  if (mode === "picture") {
    return (
      <div ref={box} className="picture" data-picture="">
        <PictureToggle id={id} toCode />
        <div className={sizing.cut ? "picture-paper picture-paper-cut" : "picture-paper"} style={{ height: `${drawnHeight}px` }}>
          {frameElement(false)}
        </div>
        {sizing.cut && <div className="picture-cut">Picture is cut off</div>}
      </div>
    );
  }
  return (
    <div ref={box} className="picture picture-placeholder" data-picture="">
      <div className="picture-placeholder-paper" style={{ height: `${drawnHeight}px` }} />
      {sizing.cut && <div className="picture-cut">{"\u00a0"}</div>}
    </div>
  );
}

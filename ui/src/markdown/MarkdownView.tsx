// Markdown in the page: GitHub-flavoured, raw HTML as text, links opened only by the system's
// handler, no images loaded, code as code, and the HTML and SVG blocks of finished text as
// live pictures.
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { memo, useEffect, useReducer, type ComponentProps, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import type { Components, ExtraProps } from "react-markdown";

import { nativeBridge } from "../bridge/nativeBridge";
import { useCanvasStore } from "../state/canvasStore";
import { isOpenableLink } from "./links";
import { markdownTreeNow, whenParsed } from "./markdownTree";
import { PICTURE_INDEX, pictureOf } from "./pictureBlocks";
import { PictureFrame } from "./PictureFrame";
import { pictureId } from "./pictureMemory";
import { usePicturePolicy } from "./picturePolicy";

export interface MarkdownViewProps {
  md: string;
  // A reply still streaming: pictures are not run yet.
  streaming?: boolean;
  // The picture key under which pictures are held back until the user shows them.
  holdPicturesKey?: string | null;
}

function openLink(href: string) {
  void nativeBridge()
    .openUrl(href)
    .catch(() => undefined);
}

const BASE: Components = {
  a({ href, children }) {
    if (!isOpenableLink(href)) return <>{children}</>;
    return (
      <a href={href} onClick={(event) => {
        event.preventDefault();
        openLink(href);
      }} onAuxClick={(event) => event.preventDefault()}>
        {children}
      </a>
    );
  },
  img({ alt }) {
    return <span className="image-placeholder">[image: {alt ?? ""}]</span>;
  },
};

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
function pictureComponents(holdKey: string | null, allHeld: boolean): Components {
  return {
    ...BASE,
    pre({ node, children, ...rest }: ComponentProps<"pre"> & ExtraProps) {
      const code = <pre {...rest}>{children}</pre>;
      const picture = node ? pictureOf(node) : null;
      if (!picture) return code;
      const frame = <PictureFrame key={pictureId(picture.lang, picture.source)} lang={picture.lang} source={picture.source} code={code} />;
      const key =
        holdKey !== null
          ? `${holdKey}:${String(node?.properties?.[PICTURE_INDEX])}`
          : allHeld
            ? `picture:${pictureId(picture.lang, picture.source)}`
            : null;
      if (key === null) return frame;
      return (
        <HeldPicture pictureKey={key} code={code}>
          {frame}
        </HeldPicture>
      );
    },
  };
}

export const MarkdownView = memo(function MarkdownView({ md, streaming = false, holdPicturesKey = null }: MarkdownViewProps) {
  const policy = usePicturePolicy();
  const pictures = !streaming && policy.enabled;
  const [, parsed] = useReducer((count: number) => count + 1, 0);
  const tree = markdownTreeNow(md, pictures);
  useEffect(() => (tree ? undefined : whenParsed(md, pictures, parsed)), [tree, md, pictures]);
  // Until its turn to be parsed comes, the text shows as it is.
  if (!tree) return <div className="markdown markdown-pending">{md}</div>;
  const content = toJsxRuntime(tree, {
    Fragment,
    jsx,
    jsxs,
    components: pictures ? pictureComponents(holdPicturesKey, policy.held) : BASE,
    ignoreInvalidStyle: true,
    passKeys: true,
    passNode: true,
  });
  return <div className="markdown">{content}</div>;
});

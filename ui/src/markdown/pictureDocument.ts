// A picture's code as a whole document of its own: our head part (charset, base style, the
// reporting script) goes in front of anything the picture's own markup does.
import { REPORTING_SCRIPT } from "./reportingScript";

export type PictureLang = "html" | "svg";

// A tag found further than this from where it is looked for does not count.
const TAG_WINDOW = 2000;

const BASE_STYLE =
  ':where(:root){color-scheme:light;color:#1f2328;font:14px/1.5 -apple-system,BlinkMacSystemFont,"Segoe UI",sans-serif}' +
  ":root{overflow:hidden!important}";

export const HEAD_PART = `<meta charset="utf-8"><style>${BASE_STYLE}</style><script>${REPORTING_SCRIPT}</script>`;

function skipSpaceAndComments(source: string, from: number): number {
  let at = from;
  for (;;) {
    while (at < source.length && /\s/.test(source[at])) at += 1;
    if (!source.startsWith("<!--", at)) return at;
    const end = source.indexOf("-->", at + 4);
    if (end < 0) return source.length;
    at = end + 3;
  }
}

// The index just behind the tag that starts at `at`, quoted attribute values honoured, or -1
// when it does not end within the window.
function tagEnd(source: string, at: number): number {
  let quote: string | null = null;
  const limit = Math.min(source.length, at + TAG_WINDOW);
  for (let i = at + 1; i < limit; i += 1) {
    const c = source[i];
    if (quote) {
      if (c === quote) quote = null;
    } else if (c === '"' || c === "'") {
      quote = c;
    } else if (c === ">") {
      return i + 1;
    }
  }
  return -1;
}

const startsTag = (source: string, at: number, name: string) =>
  new RegExp(`^<${name}[\\s>]`, "i").test(source.slice(at, at + name.length + 2));

const insertAt = (source: string, at: number, part: string) => source.slice(0, at) + part + source.slice(at);

function wrapHtml(source: string): string {
  let at = skipSpaceAndComments(source, 0);
  const doctype = startsTag(source, at, "!doctype");
  if (!doctype && !startsTag(source, at, "html")) {
    return `<!doctype html><html><head>${HEAD_PART}</head><body>${source}</body></html>`;
  }
  if (doctype) {
    const close = source.indexOf(">", at);
    at = skipSpaceAndComments(source, close < 0 ? source.length : close + 1);
  }
  let htmlEnd = -1;
  if (startsTag(source, at, "html")) {
    htmlEnd = tagEnd(source, at);
    if (htmlEnd >= 0) at = htmlEnd;
  }
  const headAt = skipSpaceAndComments(source, at);
  if (startsTag(source, headAt, "head")) {
    const headEnd = tagEnd(source, headAt);
    if (headEnd >= 0) return insertAt(source, headEnd, HEAD_PART);
  }
  return insertAt(source, htmlEnd >= 0 ? htmlEnd : at, `<head>${HEAD_PART}</head>`);
}

export function pictureDocument(lang: PictureLang, source: string): string {
  if (lang === "svg") {
    return `<!doctype html><html><head>${HEAD_PART}<style>body{margin:0}</style></head><body>${source}</body></html>`;
  }
  return wrapHtml(source);
}

function base64url(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// The frame loads its document from the shell's picture scheme, whose answer carries a content
// policy of its own (inline script and style, nothing from the network); the address is the
// document itself, so the shell keeps nothing.
export function pictureAddress(lang: PictureLang, source: string): string {
  return `ramifex-picture://picture/${base64url(pictureDocument(lang, source))}`;
}

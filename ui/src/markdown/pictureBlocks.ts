// Which code blocks of finished text become pictures: a fence whose language is html or svg
// (any case) and whose text, less one trailing line break, is not blank.
import type { PictureLang } from "./pictureDocument";

export interface PictureSource {
  lang: PictureLang;
  source: string;
  // The fence's language as written, for the code block shown in the picture's place.
  info: string;
  // The code block's text as written.
  code: string;
}

export function pictureOfFence(info: string, code: string): PictureSource | null {
  const written = info.trim().split(/\s+/)[0] ?? "";
  const lang = /^(html|svg)$/i.exec(written)?.[1]?.toLowerCase();
  if (!lang) return null;
  const source = code.replace(/\n$/, "");
  if (source.trim() === "") return null;
  return { lang: lang as PictureLang, source, info: written, code };
}

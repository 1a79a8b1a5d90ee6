// Which code blocks of finished text become pictures, and their numbers in document order.
// The numbers are written into the tree before rendering: a counter kept during rendering
// would count twice under React's strict mode.
import type { PictureLang } from "./pictureDocument";

interface TreeNode {
  type: string;
  tagName?: string;
  value?: string;
  properties?: Record<string, unknown>;
  children?: TreeNode[];
}

export const PICTURE_INDEX = "dataPictureIndex";

function textOf(node: TreeNode): string {
  if (node.type === "text") return node.value ?? "";
  return (node.children ?? []).map(textOf).join("");
}

function classNames(node: TreeNode): string[] {
  const value = node.properties?.className;
  return Array.isArray(value) ? value.map(String) : typeof value === "string" ? value.split(/\s+/) : [];
}

export interface PictureSource {
  lang: PictureLang;
  source: string;
}

// A pre whose first code element is marked html or svg (any case) and whose text, less one
// trailing line break, is not blank.
export function pictureOf(pre: TreeNode): PictureSource | null {
  if (pre.type !== "element" || pre.tagName !== "pre") return null;
  const code = pre.children?.find((child) => child.type === "element" && child.tagName === "code");
  if (!code) return null;
  const marked = classNames(code)
    .map((name) => /^language-(html|svg)$/i.exec(name)?.[1]?.toLowerCase())
    .find((lang) => lang !== undefined);
  if (!marked) return null;
  const source = textOf(code).replace(/\n$/, "");
  if (source.trim() === "") return null;
  return { lang: marked as PictureLang, source };
}

// The rehype step: numbers the pictures 0, 1, 2 … in document order.
export function numberPictures() {
  return (tree: TreeNode) => {
    let next = 0;
    const walk = (node: TreeNode) => {
      if (pictureOf(node)) {
        node.properties = { ...node.properties, [PICTURE_INDEX]: next++ };
        return;
      }
      node.children?.forEach(walk);
    };
    walk(tree);
  };
}

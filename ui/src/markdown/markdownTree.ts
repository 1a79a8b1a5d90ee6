// Markdown text to the HTML tree the page renders, the way react-markdown builds it (GitHub
// flavour, raw HTML kept as text, addresses through its URL filter), with two savings a long
// reply needs: the processors are built once, as building one costs about as much as parsing a
// short block, and the trees of recent texts are kept, since a finished reply's blocks are
// mostly the texts its streaming bubble has parsed already, and a thread shown again (unfolded,
// focused) shows the same texts.
import type { Root } from "hast";
import { urlAttributes } from "html-url-attributes";
import { defaultUrlTransform } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { visit } from "unist-util-visit";

import { numberPictures } from "./pictureBlocks";

const plain = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true }).freeze();
const withPictures = plain().use(numberPictures).freeze();

// Raw HTML becomes its text, and every address attribute passes the URL filter.
function settle(tree: Root): Root {
  visit(tree, (node, index, parent) => {
    if (node.type === "raw" && parent && typeof index === "number") {
      parent.children[index] = { type: "text", value: node.value };
      return index;
    }
    if (node.type !== "element") return;
    for (const [key, tags] of Object.entries(urlAttributes)) {
      if (Object.hasOwn(node.properties, key) && (tags === null || tags.includes(node.tagName))) {
        node.properties[key] = defaultUrlTransform(String(node.properties[key] ?? ""));
      }
    }
  });
  return tree;
}

// The trees of the texts seen last, up to this many characters of text in all.
const KEPT_CHARACTERS = 1_000_000;

class RecentTrees {
  private trees = new Map<string, Root>();
  private characters = 0;

  get(md: string): Root | undefined {
    const kept = this.trees.get(md);
    if (kept) {
      this.trees.delete(md);
      this.trees.set(md, kept);
    }
    return kept;
  }

  add(md: string, tree: Root): void {
    this.trees.set(md, tree);
    this.characters += md.length;
    for (const oldest of this.trees.keys()) {
      if (this.characters <= KEPT_CHARACTERS || oldest === md) break;
      this.trees.delete(oldest);
      this.characters -= oldest.length;
    }
  }

  clear(): void {
    this.trees.clear();
    this.characters = 0;
  }
}

const plainTrees = new RecentTrees();
const pictureTrees = new RecentTrees();
const treesOf = (pictures: boolean) => (pictures ? pictureTrees : plainTrees);

function parse(md: string, pictures: boolean): Root {
  const processor = pictures ? withPictures : plain;
  const tree = settle(processor.runSync(processor.parse(md)) as Root);
  treesOf(pictures).add(md, tree);
  return tree;
}

// Parsing runs on the page's thread, and a long reply has thousands of blocks: one stretch of
// script parses while it has spent less than this on parsing, and leaves what is left to tasks
// of its own, so the page answers in between (its watchdog reloads a page silent for 5 s).
const STRETCH_MS = 12;
let spent = 0;

function charge(ms: number): void {
  if (spent === 0) queueMicrotask(() => (spent = 0));
  spent += ms;
}

// The tree of `md`, its pictures numbered when `pictures` is set, or null when this stretch has
// parsed enough (`whenParsed` says when it is there). Shared: never change it.
export function markdownTreeNow(md: string, pictures: boolean): Root | null {
  const kept = treesOf(pictures).get(md);
  if (kept) return kept;
  if (spent >= STRETCH_MS) return null;
  const start = performance.now();
  const tree = parse(md, pictures);
  charge(Math.max(performance.now() - start, Number.MIN_VALUE));
  return tree;
}

// Texts waiting for their trees, in the order they were asked for, with whoever waits for them.
const waiting = new Map<string, { md: string; pictures: boolean; ready: Set<() => void> }>();
let slices: MessageChannel | null = null;
// Those whose trees are in are told on the next frame, all at once, so a view re-renders at
// most once a frame however many slices ran.
const parsed = new Set<() => void>();

function tellParsed(): void {
  const told = [...parsed];
  parsed.clear();
  for (const ready of told) ready();
}

function parseSlice(): void {
  const start = performance.now();
  for (const [key, wait] of waiting) {
    if (performance.now() - start >= STRETCH_MS) break;
    waiting.delete(key);
    if (!treesOf(wait.pictures).get(wait.md)) parse(wait.md, wait.pictures);
    if (parsed.size === 0 && wait.ready.size > 0) requestAnimationFrame(tellParsed);
    for (const ready of wait.ready) parsed.add(ready);
  }
  if (waiting.size > 0) slices?.port2.postMessage(null);
}

// Calls `ready` once the tree of `md` is kept; the returned function stops waiting.
export function whenParsed(md: string, pictures: boolean, ready: () => void): () => void {
  if (treesOf(pictures).get(md)) {
    ready();
    return () => undefined;
  }
  const key = `${pictures ? "p" : "t"}${md}`;
  let wait = waiting.get(key);
  if (!wait) {
    wait = { md, pictures, ready: new Set() };
    waiting.set(key, wait);
  }
  wait.ready.add(ready);
  if (!slices) {
    slices = new MessageChannel();
    slices.port1.onmessage = parseSlice;
  }
  if (waiting.size === 1) slices.port2.postMessage(null);
  return () => {
    parsed.delete(ready);
    wait.ready.delete(ready);
    if (wait.ready.size === 0 && waiting.get(key) === wait) waiting.delete(key);
  };
}

// Drops the kept trees, so the next render of any text parses it (the benchmark's anchor).
export function forgetMarkdownTrees(): void {
  plainTrees.clear();
  pictureTrees.clear();
  spent = 0;
}

// The rendered HTML of markdown texts, kept by text: stored blocks never change, a finished
// reply's blocks are mostly the texts its streaming bubble rendered already, and a thread shown
// again (unfolded, focused) shows the same texts.
//
// Rendering runs on the page's thread and a large canvas opens with thousands of blocks: one
// stretch of script renders while it has spent less than STRETCH_MS on rendering and leaves the
// rest to tasks of its own, so the page answers in between. Texts whose box is in view go first.
import { renderMarkdown, type RenderedMarkdown } from "./markdownHtml";

// The texts seen last, up to this many characters of text in all.
const KEPT_CHARACTERS = 4_000_000;

class RecentRenders {
  private kept = new Map<string, RenderedMarkdown>();
  private characters = 0;

  get(md: string): RenderedMarkdown | undefined {
    const rendered = this.kept.get(md);
    if (rendered) {
      this.kept.delete(md);
      this.kept.set(md, rendered);
    }
    return rendered;
  }

  add(md: string, rendered: RenderedMarkdown): void {
    this.kept.set(md, rendered);
    this.characters += md.length;
    for (const oldest of this.kept.keys()) {
      if (this.characters <= KEPT_CHARACTERS || oldest === md) break;
      this.kept.delete(oldest);
      this.characters -= oldest.length;
    }
  }

  clear(): void {
    this.kept.clear();
    this.characters = 0;
  }
}

const renders = new RecentRenders();

function render(md: string): RenderedMarkdown {
  const rendered = renderMarkdown(md);
  renders.add(md, rendered);
  return rendered;
}

const STRETCH_MS = 8;
let spent = 0;

function charge(ms: number): void {
  if (spent === 0) queueMicrotask(() => (spent = 0));
  spent += ms;
}

// The HTML of `md`, or null when this stretch has rendered enough (`whenRendered` says when it
// is there). `urgent` text is rendered whatever the stretch has spent: the piece of a reply
// being written must never show as raw text.
export function renderedNow(md: string, urgent = false): RenderedMarkdown | null {
  const kept = renders.get(md);
  if (kept) return kept;
  if (spent >= STRETCH_MS && !urgent) return null;
  const start = performance.now();
  const rendered = render(md);
  charge(Math.max(performance.now() - start, Number.MIN_VALUE));
  return rendered;
}

interface Waiting {
  md: string;
  ready: Set<() => void>;
  boxes: Set<Element>;
}

// Texts waiting, in the order they were asked for, and those of them whose box came into view.
const waiting = new Map<string, Waiting>();
const inView = new Set<Waiting>();
let slices: MessageChannel | null = null;
let watch: IntersectionObserver | null = null;
const waitOfBox = new WeakMap<Element, Waiting>();
// Those whose HTML is in are told on the next frame, all at once, so a view renders again at
// most once a frame however many slices ran.
const rendered = new Set<() => void>();

function tellRendered(): void {
  const told = [...rendered];
  rendered.clear();
  for (const ready of told) ready();
}

function take(wait: Waiting): void {
  waiting.delete(wait.md);
  inView.delete(wait);
  for (const box of wait.boxes) watch?.unobserve(box);
  if (!renders.get(wait.md)) render(wait.md);
  if (rendered.size === 0 && wait.ready.size > 0) requestAnimationFrame(tellRendered);
  for (const ready of wait.ready) rendered.add(ready);
}

function renderSlice(): void {
  const start = performance.now();
  const order = inView.size > 0 ? [...inView, ...waiting.values()] : waiting.values();
  for (const wait of order) {
    if (performance.now() - start >= STRETCH_MS) break;
    if (waiting.get(wait.md) === wait) take(wait);
  }
  if (waiting.size > 0) slices?.port2.postMessage(null);
}

function watchBoxes(): IntersectionObserver | null {
  if (watch || typeof IntersectionObserver === "undefined") return watch;
  watch = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      const wait = waitOfBox.get(entry.target);
      if (wait && waiting.get(wait.md) === wait) inView.add(wait);
    }
  });
  return watch;
}

// Calls `ready` once the HTML of `md` is kept; `box`, the element standing in for it meanwhile,
// moves it ahead while in view. The returned function stops waiting.
export function whenRendered(md: string, box: Element | null, ready: () => void): () => void {
  if (renders.get(md)) {
    ready();
    return () => undefined;
  }
  let wait = waiting.get(md);
  if (!wait) {
    wait = { md, ready: new Set(), boxes: new Set() };
    waiting.set(md, wait);
  }
  wait.ready.add(ready);
  if (box) {
    wait.boxes.add(box);
    waitOfBox.set(box, wait);
    watchBoxes()?.observe(box);
  }
  if (!slices) {
    slices = new MessageChannel();
    slices.port1.onmessage = renderSlice;
  }
  if (waiting.size === 1) slices.port2.postMessage(null);
  const own = wait;
  return () => {
    rendered.delete(ready);
    own.ready.delete(ready);
    if (box) {
      own.boxes.delete(box);
      watch?.unobserve(box);
    }
    if (own.ready.size === 0 && waiting.get(md) === own) {
      waiting.delete(md);
      inView.delete(own);
    }
  };
}

// Drops the kept HTML, so the next render of any text parses it (the benchmarks' anchors).
export function forgetRenderedMarkdown(): void {
  renders.clear();
  spent = 0;
}

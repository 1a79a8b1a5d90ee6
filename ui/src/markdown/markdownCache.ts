// The rendered HTML of markdown texts, kept by text: stored blocks never change, a finished
// reply's blocks are mostly the texts its streaming bubble rendered already, and a thread shown
// again (unfolded, focused) shows the same texts. Rendering is cheap enough to happen while the
// page renders: a large canvas spreads its blocks over tasks as its windows' lists grow.
import { renderMarkdown, type RenderedMarkdown } from "./markdownHtml";

// A text's HTML with the objects the page inserts: the same object for as long as the text is
// kept, so inserting it again is never asked for.
export interface KeptMarkdown extends RenderedMarkdown {
  inner: { __html: string };
  slottedInner: { __html: string } | null;
}

// The texts seen last, up to this many characters of text in all.
const KEPT_CHARACTERS = 4_000_000;

class RecentRenders {
  private kept = new Map<string, KeptMarkdown>();
  private characters = 0;

  get(md: string): KeptMarkdown | undefined {
    const rendered = this.kept.get(md);
    if (rendered) {
      this.kept.delete(md);
      this.kept.set(md, rendered);
    }
    return rendered;
  }

  add(md: string, rendered: KeptMarkdown): void {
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

function render(md: string): KeptMarkdown {
  const rendered = renderMarkdown(md);
  const kept = {
    ...rendered,
    inner: { __html: rendered.html },
    slottedInner: rendered.slotted === null ? null : { __html: rendered.slotted },
  };
  renders.add(md, kept);
  return kept;
}

// The HTML of `md`, rendered now unless kept.
export function renderedMarkdown(md: string): KeptMarkdown {
  return renders.get(md) ?? render(md);
}

// Drops the kept HTML, so the next render of any text parses it (the benchmarks' anchors).
export function forgetRenderedMarkdown(): void {
  renders.clear();
}

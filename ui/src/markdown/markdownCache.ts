// The rendered HTML of markdown texts, kept by text: stored blocks never change, a finished
// reply's blocks are mostly the texts its streaming bubble rendered already, and a thread shown
// again (unfolded, focused) shows the same texts. Rendering is cheap enough to happen while the
// page renders: a large canvas spreads its blocks over tasks as its windows' lists grow.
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

// The HTML of `md`, rendered now unless kept.
export function renderedMarkdown(md: string): RenderedMarkdown {
  return renders.get(md) ?? render(md);
}

// Drops the kept HTML, so the next render of any text parses it (the benchmarks' anchors).
export function forgetRenderedMarkdown(): void {
  renders.clear();
}

// The elements a connector pass reads on the stage: the windows (the stage's children), each
// one's header and message list, and the blocks and merge items in that list. Each is looked up
// when a pass first needs it and kept until an element that a lookup could find comes, goes or
// changes the attribute it is found by, in that window; so a reply streaming into a window,
// whose text carries none of them, has nothing looked up again, and nothing walks the whole
// stage.

interface WindowParts {
  header?: Element | null;
  scroll?: Element | null;
  blocks?: Map<string, Element>;
  mergeItems?: Map<string, Element>;
}

// What can change the outcome of a lookup: children coming and going, and the attributes the
// lookups go by.
export const PART_CHANGES: MutationObserverInit = {
  subtree: true,
  childList: true,
  attributes: true,
  attributeFilter: ["data-window", "data-thread-header", "data-window-scroll", "data-block-id", "data-thread-id", "data-merge-id"],
};

// The elements a window's lookups can find.
const PART_SELECTOR = "[data-thread-header], [data-window-scroll], [data-block-id], [data-merge-id]";

const holdsParts = (node: Node) => node instanceof Element && (node.matches(PART_SELECTOR) || node.querySelector(PART_SELECTOR) !== null);

// The first descendant carrying `name`, when its value is `value`: the header and the list sit
// at the window's top, so the search stops early.
function partOf(root: Element, name: string, value: string): Element | null {
  const found = root.querySelector(`[${name}]`);
  return found?.getAttribute(name) === value ? found : null;
}

// The first element per value of `name` under `root`, among those `keep` accepts.
function firstByValue(root: Element, name: string, keep: (element: Element) => boolean = () => true): Map<string, Element> {
  const found = new Map<string, Element>();
  for (const element of root.querySelectorAll(`[${name}]`)) {
    const value = element.getAttribute(name)!;
    if (!found.has(value) && keep(element)) found.set(value, element);
  }
  return found;
}

export class StageParts {
  // Counts the times something found was forgotten: what a pass planned from the lookups holds
  // while it stays the same.
  generation = 0;
  private windows: Map<string, Element> | null = null;
  private readonly parts = new WeakMap<Element, WindowParts>();
  private readonly observer = new MutationObserver((records) => this.note(records));

  constructor(readonly stage: Element) {
    this.observer.observe(stage, PART_CHANGES);
  }

  disconnect(): void {
    this.observer.disconnect();
  }

  // Takes in the changes made since the last delivery, so that a pass right after a change in
  // the same task finds what is there now.
  catchUp(): void {
    const pending = this.observer.takeRecords();
    if (pending.length > 0) this.note(pending);
  }

  // Forgets what the changes in `records` may have moved: the window list when elements come
  // or go on the stage, and everything found in a window when a findable element comes, goes or
  // changes in it.
  note(records: Iterable<MutationRecord>): void {
    for (const record of records) {
      if (record.target === this.stage) {
        if (record.type !== "childList") continue;
        const elements = [...record.addedNodes, ...record.removedNodes].filter((node) => node instanceof Element);
        if (elements.length === 0) continue;
        this.windows = null;
        for (const element of elements) this.parts.delete(element);
        this.generation += 1;
        continue;
      }
      const holder = this.windowHolding(record.target);
      if (!holder) continue;
      if (record.type === "childList" && ![...record.addedNodes, ...record.removedNodes].some(holdsParts)) continue;
      if (holder === record.target && record.attributeName === "data-window") this.windows = null;
      this.parts.delete(holder);
      this.generation += 1;
    }
  }

  window(threadId: string): Element | undefined {
    if (!this.windows) {
      this.windows = new Map();
      for (const element of this.stage.children) {
        const id = element.getAttribute("data-window");
        if (id !== null && !this.windows.has(id)) this.windows.set(id, element);
      }
    }
    return this.windows.get(threadId);
  }

  header(threadId: string): Element | null {
    const [holder, parts] = this.partsOf(threadId);
    if (parts.header === undefined) parts.header = partOf(holder, "data-thread-header", threadId);
    return parts.header;
  }

  scroll(threadId: string): Element | null {
    const [holder, parts] = this.partsOf(threadId);
    if (parts.scroll === undefined) parts.scroll = partOf(holder, "data-window-scroll", threadId);
    return parts.scroll;
  }

  block(threadId: string, blockId: string): Element | undefined {
    const [, parts] = this.partsOf(threadId);
    parts.blocks ??= firstByValue(this.listOf(threadId), "data-block-id", (element) => element.getAttribute("data-thread-id") === threadId);
    return parts.blocks.get(blockId);
  }

  mergeItem(threadId: string, mergeId: string): Element | undefined {
    const [, parts] = this.partsOf(threadId);
    parts.mergeItems ??= firstByValue(this.listOf(threadId), "data-merge-id");
    return parts.mergeItems.get(mergeId);
  }

  // Blocks and merge items live in the window's message list (in the window itself when it has none).
  private listOf(threadId: string): Element {
    return this.scroll(threadId) ?? this.window(threadId)!;
  }

  // Callers ask only about threads whose window is there.
  private partsOf(threadId: string): [Element, WindowParts] {
    const holder = this.window(threadId)!;
    let parts = this.parts.get(holder);
    if (!parts) {
      parts = {};
      this.parts.set(holder, parts);
    }
    return [holder, parts];
  }

  // The stage's child that holds `node`, if any.
  private windowHolding(node: Node): Element | null {
    let at: Node = node;
    while (at.parentNode && at.parentNode !== this.stage) at = at.parentNode;
    return at.parentNode === this.stage && at instanceof Element ? at : null;
  }
}

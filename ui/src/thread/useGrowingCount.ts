// How many of a list's `total` items to render: all of them when few are new, else a number that
// grows task by task. A canvas opens with thousands of blocks in dozens of windows: all lists
// still growing share one queue, lists in view first, and each task grows them by steps sized
// from the time an item took so far until it has spent TASK_MS, so no task holds the page for
// long and input is handled in between (the page's watchdog reloads a page silent for 5 s),
// while the page's rendering between tasks is paid once for many lists.
import { useLayoutEffect, useReducer, useRef, type RefObject } from "react";
import { flushSync } from "react-dom";

// New items rendered at once without growing.
export const ALL_AT_ONCE = 64;
// What one task aims to spend rendering, so input is handled in between.
export const TASK_MS = 30;

interface Grower {
  grow: (items: number) => void;
  box: Element | null;
}

const queue = new Set<Grower>();
const inView = new Set<Grower>();
const growerOfBox = new WeakMap<Element, Grower>();
// A first guess on the slow side: the first steps run before the parser has warmed up.
let msPerItem = 1;
let tasks: MessageChannel | null = null;
let watch: IntersectionObserver | null = null;

function nextGrower(): Grower | undefined {
  return inView.values().next().value ?? queue.values().next().value;
}

// Grows lists, those in view first, until the task has spent its time; each step is sized from
// the time an item took so far and the time left.
function runTask(): void {
  const start = performance.now();
  for (let next = nextGrower(); next !== undefined; next = nextGrower()) {
    const left = TASK_MS - (performance.now() - start);
    if (left <= 0) break;
    const step = Math.max(4, Math.min(1024, Math.round(left / msPerItem)));
    const began = performance.now();
    next.grow(step);
    msPerItem = (msPerItem + Math.max(performance.now() - began, 0.1) / step) / 2;
  }
  if (queue.size > 0) tasks?.port2.postMessage(null);
}

function watchBoxes(): IntersectionObserver | null {
  if (watch || typeof IntersectionObserver === "undefined") return watch;
  watch = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const grower = growerOfBox.get(entry.target);
      if (!grower || !queue.has(grower)) continue;
      if (entry.isIntersecting) inView.add(grower);
      else inView.delete(grower);
    }
  });
  return watch;
}

function enqueue(grower: Grower): void {
  if (queue.has(grower)) return;
  queue.add(grower);
  if (grower.box) {
    growerOfBox.set(grower.box, grower);
    watchBoxes()?.observe(grower.box);
  }
  if (!tasks) {
    tasks = new MessageChannel();
    tasks.port1.onmessage = runTask;
  }
  if (queue.size === 1) tasks.port2.postMessage(null);
}

function dequeue(grower: Grower): void {
  queue.delete(grower);
  inView.delete(grower);
  if (grower.box) watch?.unobserve(grower.box);
}

// `box`: the list's element, whose being in view moves the list ahead.
export function useGrowingCount(total: number, box?: RefObject<Element | null>): number {
  const [, rerender] = useReducer((count: number) => count + 1, 0);
  const shown = useRef(0);
  const grower = useRef<Grower | null>(null);
  grower.current ??= { grow: () => undefined, box: null };
  if (total - shown.current <= ALL_AT_ONCE) shown.current = total;
  const count = shown.current;

  useLayoutEffect(() => {
    const own = grower.current!;
    if (count >= total) {
      dequeue(own);
      return;
    }
    own.grow = (items) => {
      shown.current = Math.min(total, shown.current + items);
      flushSync(rerender);
    };
    if (own.box !== (box?.current ?? null)) {
      dequeue(own);
      own.box = box?.current ?? null;
    }
    enqueue(own);
  });
  useLayoutEffect(() => () => dequeue(grower.current!), []);
  return count;
}

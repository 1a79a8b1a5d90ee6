// Scrolls the message list that holds an element just far enough for the element to show whole
// (its top first when it is taller than the list). Only that list moves: scrolling into view
// would also scroll the canvas viewport, which the camera alone may move.

// The nearest message list around `element`, or null outside one.
export function listAround(element: Element): HTMLElement | null {
  return element.parentElement?.closest<HTMLElement>(".messages") ?? null;
}

// The part of `list` that shows, on screen, and the scale of the camera's zoom between the
// list's own units and the screen's; null for a list that takes no room.
export function shownPartOf(list: HTMLElement): { top: number; bottom: number; scale: number } | null {
  if (list.offsetHeight === 0) return null;
  const view = list.getBoundingClientRect();
  const scale = view.height / list.offsetHeight;
  if (scale <= 0) return null;
  const top = view.top + list.clientTop * scale;
  return { top, bottom: top + list.clientHeight * scale, scale };
}

export function revealInList(element: Element): void {
  const list = listAround(element);
  const shown = list ? shownPartOf(list) : null;
  if (!list || !shown) return;
  const box = element.getBoundingClientRect();
  let shift = 0;
  if (box.bottom > shown.bottom) shift = Math.min(box.bottom - shown.bottom, box.top - shown.top);
  else if (box.top < shown.top) shift = box.top - shown.top;
  if (shift !== 0) list.scrollTop += shift / shown.scale;
}

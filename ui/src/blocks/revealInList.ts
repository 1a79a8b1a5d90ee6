// Scrolls the message list that holds an element just far enough for the element to show whole
// (its top first when it is taller than the list). Only that list moves: scrolling into view
// would also scroll the canvas viewport, which the camera alone may move.

// The nearest message list around `element`, or null outside one.
export function listAround(element: Element): HTMLElement | null {
  return element.parentElement?.closest<HTMLElement>(".messages") ?? null;
}

export function revealInList(element: Element): void {
  const list = listAround(element);
  if (!list) return;
  const box = element.getBoundingClientRect();
  const view = list.getBoundingClientRect();
  // Rectangles are on screen, under the camera's zoom; the scroll offset is in the list's own units.
  const scale = list.offsetHeight > 0 ? view.height / list.offsetHeight : 1;
  if (scale <= 0) return;
  const visibleBottom = view.top + list.clientHeight * scale;
  let shift = 0;
  if (box.bottom > visibleBottom) shift = Math.min(box.bottom - visibleBottom, box.top - view.top);
  else if (box.top < view.top) shift = box.top - view.top;
  if (shift !== 0) list.scrollTop += shift / scale;
}

// The first element whose data attribute has exactly this value (ids are compared as text,
// so no selector escaping is needed).
export function findByData(attribute: string, value: string, root: ParentNode = document): HTMLElement | null {
  for (const element of root.querySelectorAll<HTMLElement>(`[${attribute}]`)) {
    if (element.getAttribute(attribute) === value) return element;
  }
  return null;
}

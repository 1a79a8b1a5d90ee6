// The top bar's bottom edge, kept current while banners above it come, go or change size.
import { useEffect, useState } from "react";

import { useCanvasStore } from "../state/canvasStore";
import { measureTopOffset } from "../state/focusStore";

// The children of the page's root that stand above the one holding the top bar.
function elementsAboveTopBar(root: Element): Element[] {
  const above: Element[] = [];
  for (const child of root.children) {
    if (child.matches(".topbar") || child.querySelector(".topbar")) break;
    above.push(child);
  }
  return above;
}

export function useTopOffset(initial: number): number {
  const [top, setTop] = useState(initial);
  const banner = useCanvasStore((state) => state.banner);

  useEffect(() => {
    const measure = () => setTop(measureTopOffset());
    measure();
    window.addEventListener("resize", measure);
    window.addEventListener("scroll", measure, true);
    const root = document.getElementById("root");
    const sizes = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    const watch = () => {
      sizes?.disconnect();
      if (root) for (const element of elementsAboveTopBar(root)) sizes?.observe(element);
    };
    watch();
    const children = root
      ? new MutationObserver(() => {
          watch();
          measure();
        })
      : null;
    if (root) children?.observe(root, { childList: true });
    return () => {
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
      sizes?.disconnect();
      children?.disconnect();
    };
  }, [banner]);

  return top;
}

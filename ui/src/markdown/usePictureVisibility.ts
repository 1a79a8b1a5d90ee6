// Whether a picture is near enough to be drawn, and whether the page itself is visible.
import { useEffect, useState, type RefObject } from "react";

// A window this close to the visible part of the canvas keeps its pictures running.
const NEAR_MARGIN = "1000px";

export function useNearCanvasView(box: RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    const element = box.current;
    const win = element?.closest("[data-window]");
    if (!win || typeof IntersectionObserver === "undefined") {
      setNear(true);
      return;
    }
    const watch = new IntersectionObserver((entries) => setNear(entries.at(-1)?.isIntersecting ?? false), {
      root: win.closest("[data-canvas-viewport]"),
      rootMargin: NEAR_MARGIN,
    });
    watch.observe(win);
    return () => watch.disconnect();
  }, [box]);
  return near;
}

export function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== "hidden");
  useEffect(() => {
    const onChange = () => setVisible(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, []);
  return visible;
}

// The box's content width in whole px, null while unknown or below 1 px.
export function useContentWidth(box: RefObject<HTMLElement | null>, watchKey: unknown): number | null {
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const take = (measured: number) => setWidth(measured >= 1 ? Math.round(measured) : null);
    if (typeof ResizeObserver === "undefined") {
      const style = getComputedStyle(element);
      take(element.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0));
      return;
    }
    const watch = new ResizeObserver((entries) => {
      const entry = entries.at(-1);
      if (entry) take(entry.contentRect.width);
    });
    watch.observe(element);
    return () => watch.disconnect();
  }, [box, watchKey]);
  return width;
}

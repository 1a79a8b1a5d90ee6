// The streaming benchmark's anchor, measured in the page that runs it: one MarkdownView render of
// a text as the streaming bubble renders it, committed and laid out at a thread window's width,
// its parse included (no tree kept from an earlier render).
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";

import { forgetMarkdownTrees } from "./markdownTree";
import { MarkdownView } from "./MarkdownView";

export function benchMarkdownRender(md: string, width = 420): number {
  const host = document.createElement("div");
  host.className = "message message-assistant streaming";
  host.style.cssText = `position:fixed;left:0;top:0;width:${width}px;visibility:hidden;pointer-events:none`;
  document.body.appendChild(host);
  const root = createRoot(host);
  forgetMarkdownTrees();
  const start = performance.now();
  flushSync(() => root.render(<MarkdownView md={md} streaming />));
  void host.offsetHeight;
  const elapsed = performance.now() - start;
  root.unmount();
  host.remove();
  return elapsed;
}

// The streaming benchmark's anchor, measured in the page that runs it.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";

import { forgetRenderedMarkdown } from "./markdownCache";
import { MarkdownView } from "./MarkdownView";

function hidden(width: number, className: string): HTMLElement {
  const host = document.createElement("div");
  host.className = className;
  host.style.cssText = `position:fixed;left:0;top:0;width:${width}px;visibility:hidden;pointer-events:none`;
  document.body.appendChild(host);
  return host;
}

// One MarkdownView render of a text as the streaming bubble renders it, committed and laid out
// at a thread window's width, its parse included (nothing kept from an earlier render).
export function benchMarkdownRender(md: string, width = 420): number {
  const host = hidden(width, "message message-assistant streaming");
  const root = createRoot(host);
  forgetRenderedMarkdown();
  const start = performance.now();
  flushSync(() => root.render(<MarkdownView md={md} streaming />));
  void host.offsetHeight;
  const elapsed = performance.now() - start;
  root.unmount();
  host.remove();
  return elapsed;
}

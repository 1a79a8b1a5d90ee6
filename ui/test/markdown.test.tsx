// Markdown as a user sees it: links, images, raw HTML, code, and the pictures of finished text.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import markdownCss from "../styles/markdown.css?raw";
import paletteCss from "../styles/palette.css?raw";
import { MarkdownView } from "../src/markdown/MarkdownView";
import { StreamingMarkdown } from "../src/markdown/StreamingMarkdown";
import { sizeCache, useCodeChoice } from "../src/markdown/pictureMemory";
import { announceHeldPictures, forgetPicturePolicy, PICTURES_HELD_NOTICE } from "../src/markdown/picturePolicy";
import { FAILURE_MS } from "../src/markdown/usePictureFailure";
import { useCanvasStore } from "../src/state/canvasStore";
import { installFakeNative, settle } from "./harness";

const HTML_BLOCK = "```html\n<p>hi</p>\n```";

function withPictures(enabled = true, held = false) {
  return installFakeNative({ "shell:open_url": () => null }, { automation: false, picturesEnabled: enabled, picturesHeld: held });
}

afterEach(() => {
  vi.useRealTimers();
  forgetPicturePolicy();
  sizeCache.clear();
  useCodeChoice.setState({ asCode: {} });
});

describe("markdown", () => {
  beforeEach(() => withPictures(false));

  it.each([
    ["[web](https://example.com)", "https://example.com"],
    ["[mail](mailto:a@b.c)", "mailto:a@b.c"],
    ["[Caps](HTTP://EXAMPLE.COM)", "HTTP://EXAMPLE.COM"],
  ])("keeps %s as a link", (md, href) => {
    const { container } = render(<MarkdownView md={md} />);
    expect(container.querySelector("a")?.getAttribute("href")).toBe(href);
  });

  it.each(["[js](javascript:alert(1))", "[rel](/etc/passwd)", "[tel](tel:123)", "[irc](irc://x)", "[frag](#top)"])(
    "shows %s as plain text",
    (md) => {
      const { container } = render(<MarkdownView md={md} />);
      expect(container.querySelector("a")).toBeNull();
      expect(container.textContent).toBe(md.slice(1, md.indexOf("]")));
    },
  );

  it("opens a link through the opener and never follows it in the page", async () => {
    const native = withPictures(false);
    render(<MarkdownView md="[mail](mailto:a@b.c)" />);
    const link = screen.getByText("mail");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    const middle = new MouseEvent("auxclick", { bubbles: true, cancelable: true, button: 1 });
    link.dispatchEvent(middle);
    expect(middle.defaultPrevented).toBe(true);
    await settle(native);
    expect(native.calls.filter((call) => call.cmd === "shell:open_url")).toEqual([
      { cmd: "shell:open_url", args: { url: "mailto:a@b.c" } },
    ]);
  });

  it("never loads an image and shows its alt text", () => {
    const { container } = render(<MarkdownView md={"![a cat](https://example.com/cat.png) and ![](x.png)"} />);
    expect(container.querySelector("img")).toBeNull();
    expect([...container.querySelectorAll(".image-placeholder")].map((node) => node.textContent)).toEqual([
      "[image: a cat]",
      "[image: ]",
    ]);
  });

  it("shows raw HTML as text and keeps GitHub tables, strike-through and task lists", () => {
    const md = "<b onclick=x>bold</b>\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~\n\n- [x] done";
    const { container } = render(<MarkdownView md={md} />);
    expect(container.querySelector("b")).toBeNull();
    expect(container.textContent).toContain("<b onclick=x>bold</b>");
    expect(container.querySelector("table td")?.textContent).toBe("1");
    expect(container.querySelector("del")?.textContent).toBe("gone");
    expect(container.querySelector("input[type=checkbox]")).not.toBeNull();
  });

  it("keeps code as code with its language class", () => {
    const { container } = render(<MarkdownView md={"```ts\nconst a = 1;\n```"} />);
    expect(container.querySelector("pre > code.language-ts")?.textContent).toBe("const a = 1;\n");
  });
});

// The page's own style sheet decides how lists are drawn.
describe("lists", () => {
  let style: HTMLStyleElement;
  beforeEach(() => {
    withPictures(false);
    style = document.createElement("style");
    style.textContent = markdownCss;
    document.head.append(style);
  });
  afterEach(() => style.remove());

  // A stored reply renders each item of a nested list as a block of its own; while it streams,
  // the list renders whole.
  const NESTED = ["- top", "  - nested", "    - deeper"];
  it.each([
    ["streaming", <StreamingMarkdown text={NESTED.join("\n")} />],
    [
      "stored",
      <>
        {NESTED.map((line) => (
          <MarkdownView key={line} md={line.trim()} />
        ))}
      </>,
    ],
  ])("bullets are filled at every depth (%s)", (_name, view) => {
    const { container } = render(view);
    const lists = [...container.querySelectorAll("ul")];
    expect(lists.map((list) => getComputedStyle(list).listStyleType)).toEqual(["disc", "disc", "disc"]);
  });

  it.each([
    ["- [x] done\n- [ ] todo\n- plain", [["done", false], ["todo", false], ["plain", true]]],
    ["1. [ ] first\n2. second", [["first", false], ["second", true]]],
    ["- [x] loose\n\n- plain", [["loose", false], ["plain", true]]],
    ["- [ ] alone", [["alone", false]]],
  ])("%j: a task shows its box without a bullet", (md, items) => {
    const { container } = render(<MarkdownView md={md} />);
    const shown = [...container.querySelectorAll("li")].map((item) => [item.textContent!.trim(), getComputedStyle(item).listStyleType !== "none"]);
    expect(shown).toEqual(items);
    for (const box of container.querySelectorAll("input")) expect(getComputedStyle(box).marginLeft).toBe("-20px");
  });
});

describe("palette", () => {
  // A colour's light and dark values, "--name: light-dark(#light, #dark)" in the palette.
  const colours = (name: string) => {
    const [, light, dark] = new RegExp(`${name}: light-dark\\((#[0-9a-f]{3,6}), (#[0-9a-f]{6})\\)`).exec(paletteCss)!;
    return { light: light.length === 4 ? `#${[...light.slice(1)].map((digit) => digit + digit).join("")}` : light, dark };
  };
  const luminance = (hex: string) => {
    const [r, g, b] = [1, 3, 5].map((at) => {
      const c = parseInt(hex.slice(at, at + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a: string, b: string) => {
    const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (high + 0.05) / (low + 0.05);
  };

  it.each(["--code-bg", "--quote-bar"])("%s stands out from the surface in dark at least as in light", (name) => {
    const surface = colours("--surface");
    const colour = colours(name);
    expect(contrast(colour.dark, surface.dark)).toBeGreaterThanOrEqual(contrast(colour.light, surface.light));
  });
});

describe("pictures", () => {
  const frames = (container: HTMLElement) => [...container.querySelectorAll("iframe")];

  it.each([
    [HTML_BLOCK, false, 1],
    ["```HTML\n<p>hi</p>\n```", false, 1],
    ["```Svg\n<svg/>\n```", false, 1],
    [HTML_BLOCK, true, 0],
    ["```html\n   \n\n```", false, 0],
    ["```xml\n<p/>\n```", false, 0],
  ])("%j (streaming: %s) makes %i pictures", async (md, streaming, count) => {
    // The picture policy comes with the shell's platform record: until it has, every fence
    // shows as code, so the count is read only once the page has all the shell sent.
    const native = withPictures();
    const { container } = render(<MarkdownView md={md} streaming={streaming} />);
    await settle(native);
    await act(async () => undefined);
    expect(frames(container)).toHaveLength(count);
  });

  it("runs a picture in a sandboxed frame from the picture scheme", async () => {
    withPictures();
    const { container } = render(<MarkdownView md={HTML_BLOCK} />);
    await waitFor(() => expect(frames(container)).toHaveLength(1));
    const frame = frames(container)[0];
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("title")).toBe("Picture");
    expect(frame.getAttribute("src")).toMatch(/^ramifex-picture:\/\/picture\/[A-Za-z0-9_-]+$/);
    expect(frame.hasAttribute("srcdoc")).toBe(false);
  });

  it("makes no pictures in a shell that cannot keep them sandboxed", async () => {
    const native = withPictures(false);
    const { container } = render(<MarkdownView md={HTML_BLOCK} />);
    await settle(native);
    expect(frames(container)).toHaveLength(0);
    expect(container.querySelector("pre > code.language-html")).not.toBeNull();
  });

  it("holds pictures back until the user shows them, numbered in document order", async () => {
    withPictures();
    const md = `${HTML_BLOCK}\n\n- item\n\n  \`\`\`svg\n  <svg/>\n  \`\`\``;
    const { container } = render(<MarkdownView md={md} holdPicturesKey="t:b" />);
    await waitFor(() => expect(screen.getAllByText("Show picture")).toHaveLength(2));
    expect(frames(container)).toHaveLength(0);
    fireEvent.click(screen.getAllByText("Show picture")[1]);
    expect(useCanvasStore.getState().shownPictures).toEqual({ "t:b:1": true });
    await waitFor(() => expect(frames(container)).toHaveLength(1));
    expect(screen.getAllByText("Show picture")).toHaveLength(1);
  });

  it("holds every picture after one froze the page, and says why once", async () => {
    withPictures(true, true);
    const { container } = render(
      <>
        <MarkdownView md={HTML_BLOCK} />
        <MarkdownView md={`again\n\n${HTML_BLOCK}`} />
      </>,
    );
    await waitFor(() => expect(screen.getAllByText("Show picture")).toHaveLength(2));
    expect(frames(container)).toHaveLength(0);
    fireEvent.click(screen.getAllByText("Show picture")[0]);
    await waitFor(() => expect(frames(container)).toHaveLength(2));
    await announceHeldPictures();
    expect(useCanvasStore.getState().banner).toBe(PICTURES_HELD_NOTICE);
  });

  it("switches every copy of a picture to its code and back", async () => {
    withPictures();
    const outer = vi.fn();
    const { container } = render(
      <div onClick={outer}>
        <MarkdownView md={HTML_BLOCK} />
        <MarkdownView md={`again\n\n${HTML_BLOCK}`} />
      </div>,
    );
    await waitFor(() => expect(frames(container)).toHaveLength(2));
    fireEvent.click(screen.getAllByRole("button", { name: "Show code" })[0]);
    expect(frames(container)).toHaveLength(0);
    expect(screen.getAllByRole("button", { name: "Show picture" })).toHaveLength(2);
    fireEvent.click(screen.getAllByRole("button", { name: "Show picture" })[1]);
    expect(frames(container)).toHaveLength(2);
    expect(outer).not.toHaveBeenCalled();
  });

  it("sizes itself from its own frame's reports only", async () => {
    withPictures();
    const { container } = render(<MarkdownView md={HTML_BLOCK} />);
    await waitFor(() => expect(frames(container)).toHaveLength(1));
    const frame = frames(container)[0];
    const post = (data: unknown, source: MessageEventSource | null) =>
      act(() => {
        window.dispatchEvent(new MessageEvent("message", { data, source }));
      });
    const paper = () => container.querySelector<HTMLElement>(".picture-paper")!;
    expect(paper().style.height).toBe("600px");
    await post({ ramifexPicture: 1, kind: "size", w: 10, h: 240, vw: 10 }, window);
    await post({ ramifexPicture: 1, kind: "size", w: 10, h: "240", vw: 10 }, frame.contentWindow);
    expect(paper().style.height).toBe("600px");
    await post({ ramifexPicture: 1, kind: "size", w: 10, h: 5000, vw: 10 }, frame.contentWindow);
    expect(paper().style.height).toBe("3000px");
    expect(screen.getByText("Picture is cut off")).toBeTruthy();
    expect(paper().className).toBe("picture-paper picture-paper-cut");
  });

  it("falls back to its code when it never reports, only counting while the page is visible", async () => {
    withPictures();
    let hidden = false;
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => (hidden ? "hidden" : "visible"));
    const { container } = render(<MarkdownView md={HTML_BLOCK} />);
    await waitFor(() => expect(frames(container)).toHaveLength(1));
    vi.useFakeTimers();
    const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
    const setHidden = (value: boolean) =>
      act(() => {
        hidden = value;
        document.dispatchEvent(new Event("visibilitychange"));
      });
    advance(FAILURE_MS - 100);
    setHidden(true);
    advance(FAILURE_MS * 3);
    expect(screen.queryByText("Couldn't show this picture")).toBeNull();
    setHidden(false);
    advance(FAILURE_MS - 100);
    expect(screen.queryByText("Couldn't show this picture")).toBeNull();
    advance(100);
    expect(screen.getByText("Couldn't show this picture")).toBeTruthy();
    expect(container.querySelector("pre > code.language-html")).not.toBeNull();
    // The frame keeps loading out of sight and brings the picture back when it reports.
    const pending = container.querySelector<HTMLIFrameElement>("iframe.picture-pending")!;
    act(() => {
      window.dispatchEvent(
        new MessageEvent("message", { data: { ramifexPicture: 1, kind: "size", w: 5, h: 50, vw: 5 }, source: pending.contentWindow }),
      );
    });
    expect(screen.queryByText("Couldn't show this picture")).toBeNull();
    expect(container.querySelector(".picture-paper")).not.toBeNull();
  });
});

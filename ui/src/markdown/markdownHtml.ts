// Markdown text to the HTML the page shows: GitHub flavour (tables, strike-through, task lists,
// autolinks, footnotes), raw HTML escaped as text, addresses through the filter, links that the
// opener cannot open shown as their text, images as a placeholder, code as code. The HTML is
// made by our own rules from the parsed tokens and never holds markup the text wrote, so the
// page may insert it as it is, which is what makes thousands of blocks cheap.
import MarkdownIt from "markdown-it";
import type { Token } from "markdown-it";

import { githubLinkifier } from "./autolinks";
import { footnotesInBlocks } from "./footnotes";
import { filterAddress, isOpenableLink } from "./links";
import { pictureOfFence, type PictureSource } from "./pictureBlocks";
import { githubStrikethrough } from "./strikethrough";

export interface RenderedMarkdown {
  // The text as code and prose, its pictures as code blocks.
  html: string;
  // The same with each picture's code block replaced by an empty slot `data-picture-slot="n"`,
  // the picture's number; null when the text has no picture.
  slotted: string | null;
  pictures: PictureSource[];
}

// HTML is parsed as HTML, so what it spans reads as the text wrote it, and then shown as text.
const md = new MarkdownIt({ html: true, linkify: true, typographer: false });
md.use(footnotesInBlocks);
md.use(githubStrikethrough);
md.linkify = githubLinkifier();
// The linkifier's rule first asks of every paragraph whether it holds a link at all, and a
// markdown link's own address says it does: this web view's engine takes longer over that
// question, for the thousands of such paragraphs of a large canvas, than over the whole rest of
// the parse, and the rule then finds nothing, as it only looks at the paragraph's plain texts.
// GitHub links no bare domain name, so a link needs "http:", "https:", "mailto:", "www." or an
// "@" (a mail address): the rule is given only the paragraphs with a plain text that holds one.
const MAY_LINK = /https?:|mailto:|www\.|@/i;
const linkifyTexts = md.core.ruler.__rules__.find((rule) => rule.name === "linkify")!.fn;
md.core.ruler.at("linkify", (state) => {
  const tokens = state.tokens;
  state.tokens = tokens.filter((token) => token.children?.some((child) => child.type === "text" && MAY_LINK.test(child.content)));
  try {
    linkifyTexts(state);
  } finally {
    state.tokens = tokens;
  }
});

// Every address parses as a link or image; the filter and the link rule below decide what shows.
md.validateLink = () => true;
const normalizeLink = md.normalizeLink.bind(md);
md.normalizeLink = (url) => {
  const kept = filterAddress(url);
  return kept === "" ? "" : normalizeLink(kept);
};

const { escapeHtml } = md.utils;
const rules = md.renderer.rules;

// A link that cannot be opened shows its text: its opening and closing tags are dropped.
md.core.ruler.push("plain_links", (state) => {
  for (const block of state.tokens) {
    const open: boolean[] = [];
    for (const token of block.children ?? []) {
      if (token.type === "link_open") {
        const plain = !isOpenableLink(String(token.attrGet("href") ?? ""));
        open.push(plain);
        token.hidden = plain;
      } else if (token.type === "link_close") {
        token.hidden = open.pop() ?? false;
      }
    }
  }
});

// "[ ]" or "[x]" opening a list item's first paragraph makes it a task.
const TASK = /^\[([ xX])\](?=\s|$)/;
md.core.ruler.push("task_lists", (state) => {
  const tokens = state.tokens;
  const lists: Token[] = [];
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.type === "bullet_list_open" || token.type === "ordered_list_open") lists.push(token);
    else if (token.type === "bullet_list_close" || token.type === "ordered_list_close") lists.pop();
    if (token.type !== "inline" || tokens[i - 1]?.type !== "paragraph_open" || tokens[i - 2]?.type !== "list_item_open") continue;
    const first = token.children?.[0];
    const marker = first?.type === "text" ? TASK.exec(first.content) : null;
    if (!first || !marker) continue;
    first.content = first.content.slice(3);
    const box = new state.Token("task_box", "input", 0);
    box.meta = { checked: marker[1] !== " " };
    token.children!.unshift(box);
    tokens[i - 2].attrJoin("class", "task-list-item");
    const list = lists.at(-1);
    if (list && !String(list.attrGet("class") ?? "").includes("contains-task-list")) list.attrJoin("class", "contains-task-list");
  }
});
rules.task_box = (tokens, idx) => `<input type="checkbox" disabled${tokens[idx].meta?.checked ? " checked" : ""}>`;

rules.html_block = (tokens, idx) => escapeHtml(tokens[idx].content);
rules.html_inline = (tokens, idx) => escapeHtml(tokens[idx].content);
rules.s_open = () => "<del>";
rules.s_close = () => "</del>";

rules.image = (tokens, idx, options, env, self) => {
  const alt = self.renderInlineAsText(tokens[idx].children ?? [], options, env);
  return `<span class="image-placeholder">[image: ${escapeHtml(alt)}]</span>`;
};

// Pictures are numbered in document order; with slots asked for (`slots` in the render's
// environment), each leaves a slot.
const fence = rules.fence!;
rules.fence = (tokens, idx, options, env, self) => {
  const number = tokens[idx].meta?.picture;
  if (env?.slots === true && typeof number === "number") return `<div data-picture-slot="${number}"></div>\n`;
  return fence(tokens, idx, options, env, self);
};

// A text that renders as nothing though it is not blank (link reference definitions, a block of
// their own in a stored reply) shows its lines as written, so no written text goes missing.
function asWritten(text: string): string {
  const lines = text.split("\n").filter((line) => line.trim() !== "");
  return lines.map((line) => `<p>${md.renderInline(line.trim())}</p>`).join("\n");
}

export function renderMarkdown(text: string): RenderedMarkdown {
  const tokens = md.parse(text, {});
  const pictures: PictureSource[] = [];
  for (const token of tokens) {
    const picture = token.type === "fence" ? pictureOfFence(token.info, token.content) : null;
    if (!picture) continue;
    token.meta = { ...token.meta, picture: pictures.length };
    pictures.push(picture);
  }
  // No line break after the last block: it would be text of its own after the last element.
  const html = md.renderer.render(tokens, md.options, {}).trimEnd() || asWritten(text);
  const slotted = pictures.length > 0 ? md.renderer.render(tokens, md.options, { slots: true }).trimEnd() : null;
  return { html, slotted, pictures };
}

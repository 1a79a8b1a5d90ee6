// Footnotes in texts rendered block by block: a reply's footnote definition is often a block of
// its own, apart from the block that refers to it. The plug-in shows a definition only where a
// reference points at it and a reference only where its definition is, so each would show
// nothing or its raw syntax; here a definition without its reference shows where it is written,
// its label first, and a reference without its definition shows its label as references do.
import type { MarkdownIt, StateCore, StateInline, Token } from "markdown-it";
import footnotes from "markdown-it-footnote";

interface FootnoteEnv {
  // Each defined label (":" first) with the number of its footnote, -1 while nothing refers to it.
  footnotes?: { refs?: Record<string, number> };
}

// A reference: "[^", a label without spaces, "]".
const REFERENCE = /\[\^([^\] \n]+)\]/y;

function referenceWithoutDefinition(state: StateInline, silent: boolean): boolean {
  REFERENCE.lastIndex = state.pos;
  const reference = REFERENCE.exec(state.src);
  if (!reference || REFERENCE.lastIndex > state.posMax) return false;
  if (!silent) state.push("footnote_lone_ref", "", 0).meta = { label: reference[1] };
  state.pos = REFERENCE.lastIndex;
  return true;
}

// A definition nothing refers to keeps its place, its label at the start of its first
// paragraph (or in a paragraph of its own when it does not start with one).
function keepDefinitionsWithoutReference(state: StateCore): void {
  const refs = (state.env as FootnoteEnv).footnotes?.refs;
  if (!refs) return;
  const tokens = state.tokens;
  for (let at = 0; at < tokens.length; at++) {
    const open = tokens[at];
    if (open.type !== "footnote_reference_open") continue;
    const written = String(open.meta?.label);
    if (refs[`:${written}`] >= 0) continue;
    const close = tokens.findIndex((token, index) => index > at && token.type === "footnote_reference_close" && token.level === open.level);
    open.type = "footnote_lone_open";
    tokens[close].type = "footnote_lone_close";
    const label = new state.Token("footnote_lone_label", "", 0);
    label.meta = { label: written };
    if (tokens[at + 1].type === "paragraph_open") {
      tokens[at + 2].children!.unshift(label);
    } else {
      const paragraph = [new state.Token("paragraph_open", "p", 1), new state.Token("inline", "", 0), new state.Token("paragraph_close", "p", -1)];
      paragraph[0].block = paragraph[2].block = true;
      paragraph[1].children = [label];
      tokens.splice(at + 1, 0, ...paragraph);
    }
  }
}

const reference = (caption: string) => `<sup class="footnote-ref">${caption}</sup>`;

export function footnotesInBlocks(md: MarkdownIt): void {
  md.use(footnotes);
  md.inline.ruler.after("footnote_ref", "footnote_lone_ref", referenceWithoutDefinition);
  md.core.ruler.before("footnote_tail", "footnote_lone_definitions", keepDefinitionsWithoutReference);
  const { escapeHtml } = md.utils;
  const rules = md.renderer.rules;
  // A reference and the way back from its note are links into the page: shown as their text,
  // and without ids, which would repeat from block to block.
  rules.footnote_ref = (tokens, idx, options, env, self) => reference(self.rules.footnote_caption!(tokens, idx, options, env, self));
  rules.footnote_open = () => '<li class="footnote-item">';
  rules.footnote_anchor = () => "";
  const labelOf = (token: Token) => `[${escapeHtml(String(token.meta?.label))}]`;
  rules.footnote_lone_ref = (tokens, idx) => reference(labelOf(tokens[idx]));
  rules.footnote_lone_open = () => '<div class="footnote-item">\n';
  rules.footnote_lone_close = () => "</div>\n";
  rules.footnote_lone_label = (tokens, idx) => `<span class="footnote-label">${labelOf(tokens[idx])}</span> `;
}

// GitHub's strike-through: text between a run of one or two tildes and a run of the same length;
// a run of three or more is text. It takes the place of the parser's own rule, which strikes
// only between pairs of tildes, of runs of any length.
import type { Delimiter, MarkdownIt, StateInline, Token } from "markdown-it";

const TILDE = 0x7e;
// The parser pairs delimiters of the same marker: a run's marker names its length too, so a
// run of one tilde never closes a run of two.
const ONE = TILDE;
const TWO = TILDE * 0x100 + TILDE;

function tokenize(state: StateInline, silent: boolean): boolean {
  if (silent || state.src.charCodeAt(state.pos) !== TILDE) return false;
  const run = state.scanDelims(state.pos, true);
  const token = state.push("text", "", 0);
  token.content = "~".repeat(run.length);
  if (run.length <= 2) {
    state.delimiters.push({
      marker: run.length === 1 ? ONE : TWO,
      length: 0,
      token: state.tokens.length - 1,
      end: -1,
      open: run.can_open,
      close: run.can_close,
    });
  }
  state.pos += run.length;
  return true;
}

function retype(token: Token, type: "s_open" | "s_close", nesting: 1 | -1): void {
  token.markup = token.content;
  token.type = type;
  token.tag = "s";
  token.nesting = nesting;
  token.content = "";
}

function strikePairs(state: StateInline, delimiters: readonly Delimiter[]): void {
  for (const opener of delimiters) {
    if ((opener.marker !== ONE && opener.marker !== TWO) || opener.end < 0) continue;
    retype(state.tokens[opener.token], "s_open", 1);
    retype(state.tokens[delimiters[opener.end].token], "s_close", -1);
  }
}

// The delimiters of the text, and those inside each link's text.
function strike(state: StateInline): void {
  strikePairs(state, state.delimiters);
  for (const meta of state.tokens_meta) if (meta?.delimiters) strikePairs(state, meta.delimiters);
}

export function githubStrikethrough(md: MarkdownIt): void {
  md.inline.ruler.at("strikethrough", tokenize);
  md.inline.ruler2.at("strikethrough", strike);
}

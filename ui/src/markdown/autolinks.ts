// GitHub's extended autolinks as the linkifier's rules: "www." and web addresses end where
// GitHub ends them (trailing punctuation, unmatched closing parentheses and an entity-like
// ending left out), and mail addresses take only the characters GitHub allows.
import { LinkifyIt, REBuilder } from "linkify-it";

// After the domain, an address runs to a space or a "<".
const RUN = /[^\s<]*/y;
const DOMAIN = /[\p{L}\p{N}_-]+(?:\.[\p{L}\p{N}_-]+)*/uy;
const TRAILING_PUNCTUATION = "?!.,:*_~";
const ENTITY_END = /&[a-z0-9]+;$/i;

// Where an address starting at `start` ends once its trailing characters are left out.
function addressEnd(text: string, start: number): number {
  RUN.lastIndex = start;
  RUN.exec(text);
  let end = RUN.lastIndex;
  let open = 0;
  let close = 0;
  for (let at = start; at < end; at++) {
    if (text[at] === "(") open++;
    else if (text[at] === ")") close++;
  }
  while (end > start) {
    const last = text[end - 1];
    if (TRAILING_PUNCTUATION.includes(last)) {
      end--;
    } else if (last === ")" && close > open) {
      end--;
      close--;
    } else if (last === ";") {
      const entity = ENTITY_END.exec(text.slice(start, end));
      if (!entity) break;
      end -= entity[0].length;
    } else {
      break;
    }
  }
  return end;
}

// The segments of the domain at `start`, up to `end`.
function domainSegments(text: string, start: number, end: number): string[] {
  DOMAIN.lastIndex = start;
  const domain = DOMAIN.exec(text)?.[0].slice(0, Math.max(0, end - start)) ?? "";
  return domain === "" ? [] : domain.split(".");
}

// How long the address is that starts at `start` with a domain at `domainAt` of at least
// `minSegments` segments, 0 when there is none: no underscore in the domain's last two segments.
function addressLength(text: string, start: number, domainAt: number, minSegments: number): number {
  const end = addressEnd(text, start);
  const segments = domainSegments(text, domainAt, end);
  if (segments.length < minSegments || segments.slice(-2).some((segment) => segment.includes("_"))) return 0;
  return end - start;
}

// A mail address: letters, digits, ".", "-", "_" and "+" before the "@"; after it, a domain of
// letters, digits, "-" and "_" with at least one period, not ending in "-" or "_".
const MAIL_NAME = "[a-zA-Z0-9._+-]+";
const MAIL_HOST = "(?:[a-zA-Z0-9_-]+\\.)+[a-zA-Z0-9_-]*[a-zA-Z0-9](?![a-zA-Z0-9_-]|\\.[a-zA-Z0-9_-])";
const MAIL_HOST_SEARCH = new RegExp(`@${MAIL_HOST}`, "g");
const MAIL_NAME_BEFORE = new RegExp(`(?:^|[^a-zA-Z0-9._+-])(${MAIL_NAME})$`);
const MAILTO = new RegExp(`${MAIL_NAME}@${MAIL_HOST}`, "y");

// The linkifier finds an address with a prefix ("https:", "www.") after a space or punctuation,
// GitHub's delimiters "_" and "~" among them; a bare mail address by its host and the name
// before it.
class GithubPatterns extends REBuilder {
  override get_schema_search(): RegExp {
    return (this.cache.gfm_schema_search ??= new RegExp(`(^|[><\uff5c_~]|${this.src_ZPCc})(${this.get_schema_names().source})`, "ig"));
  }

  override get_fuzzy_mail_host_search(): RegExp {
    return MAIL_HOST_SEARCH;
  }

  override get_mail_name_validator(): RegExp {
    return MAIL_NAME_BEFORE;
  }

  override get_mailto_validator(): RegExp {
    return MAILTO;
  }
}

// Web addresses with "http:" or "https:", "www." addresses and mail addresses, never a bare
// domain name ("main.py"); a web address with its scheme needs no period ("http://localhost:8080").
export function githubLinkifier(): LinkifyIt {
  const web = {
    validate: (text: string, pos: number) => (text.startsWith("//", pos) ? addressLength(text, pos, pos + 2, 1) : 0),
  };
  return new LinkifyIt({ rebuilder: new GithubPatterns(), fuzzyLink: false, fuzzyEmail: true })
    .add("http:", web)
    .add("https:", web)
    .add("www.", {
      validate: (text, pos) => {
        const length = addressLength(text, pos - 4, pos, 2);
        return length > 4 ? length - 4 : 0;
      },
      normalize: (match) => {
        match.url = `http://${match.url}`;
      },
    })
    .add("ftp:", null)
    .add("//", null);
}

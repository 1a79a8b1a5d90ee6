/*
 * Parses an HTML page with Gumbo and writes its tree out as Markdown. Numeric references that are
 * out of range are respelled first, then MarkdownWriter walks the tree: blocks() splits a node's
 * children into block elements, which block_of renders, and stretches of inline content, which
 * gather in an InlineRun. The run collapses white space and escapes marks as text is added, and
 * its finish() makes the lines. Items, quotes and cells call blocks() again, so the recursion goes
 * as deep as the page is nested.
 */
#include "core/attachments/html_markdown.hpp"

#include <gumbo.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <span>
#include <vector>

#include "core/attachments/char_references.hpp"
#include "core/attachments/html_space.hpp"
#include "core/attachments/markdown_table.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::attachments {
namespace {

// A line feed in the inline buffer stands for a hard line break until the run is finished.
constexpr char kBreak = '\n';

// Only for elements, templates and the document. A text node has no child vector, and the last
// branch would read the wrong member of the union.
std::span<GumboNode* const> children_of(const GumboNode* node) {
  const GumboVector& children = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
                                    ? node->v.element.children
                                    : node->v.document.children;
  return {reinterpret_cast<GumboNode* const*>(children.data), children.length};
}

// Text, comments and templates give the same value as an element Gumbo has no name for, so code
// that must know it has an element checks the node type too.
GumboTag tag_of(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
}

// A missing attribute and an empty one look the same to the caller. The view points into the parse
// tree and must not outlive it.
std::string_view attribute_of(const GumboNode* node, const char* name) {
  if (node->type != GUMBO_NODE_ELEMENT) return {};
  const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
  return found != nullptr ? std::string_view(found->value) : std::string_view();
}

// Skipped together with everything inside; the page's title goes with the head.
bool is_dropped(GumboTag tag) {
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_HEAD ||
         tag == GUMBO_TAG_TEMPLATE;
}

bool is_list(GumboTag tag) {
  return tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL || tag == GUMBO_TAG_MENU ||
         tag == GUMBO_TAG_DIR;
}

// 0 means the tag is no heading, which is_block and block_of both test for.
int heading_level(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_H1: return 1;
    case GUMBO_TAG_H2: return 2;
    case GUMBO_TAG_H3: return 3;
    case GUMBO_TAG_H4: return 4;
    case GUMBO_TAG_H5: return 5;
    case GUMBO_TAG_H6: return 6;
    default: return 0;
  }
}

// A tag left out here is treated as inline, so its words join the text around it. Rows and cells
// are not listed because collect_rows and cell_text handle them under their table.
bool is_block(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HR:
    case GUMBO_TAG_HTML: case GUMBO_TAG_LI: case GUMBO_TAG_LISTING: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_XMP:
      return true;
    default:
      return heading_level(tag) > 0 || is_list(tag);
  }
}

// An empty marker leaves the tag's content unmarked.
std::string_view emphasis_marker(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_EM: case GUMBO_TAG_I: case GUMBO_TAG_CITE: case GUMBO_TAG_DFN:
    case GUMBO_TAG_VAR:
      return "*";
    case GUMBO_TAG_STRONG: case GUMBO_TAG_B:
      return "**";
    case GUMBO_TAG_DEL: case GUMBO_TAG_S: case GUMBO_TAG_STRIKE:
      return "~~";
    default:
      return {};
  }
}

bool is_inline_code(GumboTag tag) {
  return tag == GUMBO_TAG_CODE || tag == GUMBO_TAG_KBD || tag == GUMBO_TAG_SAMP ||
         tag == GUMBO_TAG_TT;
}

// Code is fenced with one backtick more than this, so that nothing inside can close the fence
// early. Text whose longest run is 2 gets a span fence of 3.
std::size_t longest_backtick_run(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Starts at one so that 0, a possible list start, counts as one digit.
std::size_t digit_count(unsigned long long n) {
  std::size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// Every line but the first gets `indent`; blank lines stay blank.
std::string indent_continuation(std::string_view text, std::string_view indent) {
  std::string out;
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!first) {
      out += '\n';
      if (!line.empty()) out += indent;
    }
    out += line;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Marks that would start a heading, quote or list at the start of a line are escaped.
std::string escape_line_start(std::string_view line) {
  // A line of nothing but these marks could draw a rule or turn the line above it into a heading.
  const bool rule_like =
      !line.empty() && line.find_first_not_of("-=") == std::string_view::npos;
  // A lone "-" is caught by rule_like, so only "+" needs its own test. "*" is missing because
  // add_text has already escaped it in page text.
  if (line.starts_with('#') || line.starts_with('>') || line.starts_with("- ") ||
      line.starts_with("+ ") || line == "+" || rule_like) {
    return "\\" + std::string(line);
  }
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // The mark after the number is escaped, as a backslash before a digit would show. "1. May"
  // becomes "1\. May", while "1.5 km" stays as it is because no space follows the dot.
  if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')') &&
      (digits + 1 == line.size() || line[digits + 1] == ' ')) {
    return std::string(line.substr(0, digits)) + "\\" + std::string(line.substr(digits));
  }
  return std::string(line);
}

// Inline content of one paragraph-like block, with HTML's white-space collapsing.
class InlineRun {
 public:
  // For Markdown syntax that must go in without escaping, and for the position that wrap_since
  // later starts from.
  std::string& raw() { return text_; }

  // White space collapses across calls too, because the test looks at the end of the whole run: "a
  // " followed by " b" gives "a b". A space at the start of the run or after a break is dropped.
  // `escape` is off where a backslash would be shown, as in code.
  void add_text(std::string_view text, bool escape) {
    for (const char c : text) {
      if (is_html_space(c)) {
        if (!text_.empty() && text_.back() != ' ' && text_.back() != kBreak) text_ += ' ';
        continue;
      }
      if (escape && (c == '\\' || c == '*' || c == '_' || c == '`' || c == '[' || c == ']')) {
        text_ += '\\';
      }
      text_ += c;
    }
  }

  void add_break() {
    while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    text_ += kBreak;
  }

  // Wraps what was added since `from` in `open` and `close`, outside its edge spaces.
  void wrap_since(std::size_t from, std::string_view open, std::string_view close) {
    // Emphasis does not work when its marker touches a space on the inside, so edge spaces move
    // out. With "a" in the run and " bold " added after it, `from` is 1 and the result is "a
    // **bold** ".
    const std::string inner = text_.substr(from);
    const std::size_t first = inner.find_first_not_of(" \n");
    // With no visible content there is nothing to mark: an empty emphasis or link leaves no stray
    // marks, and its spaces stay.
    if (first == std::string::npos) return;
    const std::size_t last = inner.find_last_not_of(" \n");
    text_.resize(from);
    text_ += inner.substr(0, first);
    text_ += open;
    text_ += inner.substr(first, last + 1 - first);
    text_ += close;
    text_ += inner.substr(last + 1);
  }

  // The run as markdown lines: hard breaks become two spaces and a line feed.
  std::string finish() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The "<=" lets an empty run, or one that ends in a break, give a last empty line, which is
    // dropped below. Without a further break `end` is the size, so `start` passes it and the loop
    // ends.
    while (start <= text_.size()) {
      const std::size_t end = std::min(text_.find(kBreak, start), text_.size());
      std::string_view line = std::string_view(text_).substr(start, end - start);
      while (line.starts_with(' ')) line.remove_prefix(1);
      while (line.ends_with(' ')) line.remove_suffix(1);
      // Escaped here and not in add_text, because only after splitting and trimming is it known
      // what a line starts with.
      lines.push_back(escape_line_start(line));
      start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Empty lines go only from the two ends; one between two breaks in the middle is kept.
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
      if (i > first) out += "  \n";
      out += lines[i];
    }
    return out;
  }

 private:
  std::string text_;
};

struct Block {
  std::string text;
  // Read by join, and only when its lists are tight. An item found outside a list sets it as well.
  bool is_list = false;
};

// Keeps no state: all results travel through arguments and return values, so the methods can call
// one another at any depth.
class MarkdownWriter {
 public:
  // Starts with the children of the root. The head goes to add_inline, which drops it, and the
  // body comes back from block_of as one block.
  std::string document(const GumboNode* root) { return join(blocks(root), false); }

 private:
  // Blocks are separated by a blank line; inside a list item a nested list follows its
  // text directly so the list stays tight.
  static std::string join(const std::vector<Block>& blocks, bool tight_lists) {
    std::string out;
    for (const Block& block : blocks) {
      if (!out.empty()) out += tight_lists && block.is_list ? "\n" : "\n\n";
      out += block.text;
    }
    return out;
  }

  // Inline children gather in `run` until a block element ends the paragraph, so text and blocks
  // keep their page order. A div holding "a", a paragraph "b" and then "c" gives three blocks.
  std::vector<Block> blocks(const GumboNode* parent) {
    std::vector<Block> out;
    InlineRun run;
    const auto flush = [&] {
      std::string paragraph = run.finish();
      // White space between two block elements finishes as an empty string and must not become a
      // paragraph.
      if (!paragraph.empty()) out.push_back({std::move(paragraph)});
      run = InlineRun();
    };
    for (const GumboNode* child : children_of(parent)) {
      const GumboTag tag = tag_of(child);
      if (child->type == GUMBO_NODE_ELEMENT && is_block(tag)) {
        flush();
        Block block = block_of(child);
        // An empty block would make join write a separator for nothing.
        if (!block.text.empty()) out.push_back(std::move(block));
      } else {
        add_inline(run, child);
      }
    }
    flush();
    return out;
  }

  // An empty text tells the caller there is nothing to write. Plain containers such as a div reach
  // the last line, where their inner blocks are joined into one.
  Block block_of(const GumboNode* node) {
    const GumboTag tag = tag_of(node);
    if (const int level = heading_level(tag); level > 0) {
      InlineRun run;
      add_children(run, node);
      std::string text = run.finish();
      // A heading must fit on one line. "A", a break and "B" under an h2 finish as two lines and
      // come out as "## A   B", the two spaces of the hard break staying.
      std::ranges::replace(text, '\n', ' ');
      if (text.empty()) return {};
      return {std::string(std::size_t(level), '#') + " " + text};
    }
    if (is_list(tag)) return {list(node), true};
    if (tag == GUMBO_TAG_LI) return {list_item("*   ", node), true};
    if (tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_XMP) {
      return {code_block(node)};
    }
    if (tag == GUMBO_TAG_HR) return {"* * *"};
    if (tag == GUMBO_TAG_TABLE) return {table(node)};
    if (tag == GUMBO_TAG_BLOCKQUOTE) return {quote(join(blocks(node), false))};
    return {join(blocks(node), false)};
  }

  std::string list(const GumboNode* node) {
    // Gathered before anything is written, because the last number decides the padding of the
    // earlier markers.
    std::vector<const GumboNode*> items;
    for (const GumboNode* child : children_of(node)) {
      if (tag_of(child) == GUMBO_TAG_LI) items.push_back(child);
    }
    unsigned long long number = 1;
    if (tag_of(node) == GUMBO_TAG_OL) {
      const std::string_view start = attribute_of(node, "start");
      unsigned long long parsed = 0;
      const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), parsed);
      // A start that is missing, negative, too large or followed by other characters leaves the
      // count at 1.
      if (error == std::errc() && end == start.data() + start.size()) number = parsed;
    }
    const std::size_t widest = digit_count(number + (items.empty() ? 0 : items.size() - 1));
    std::string out;
    const auto add_line = [&](std::string_view line) {
      if (line.empty()) return;
      if (!out.empty()) out += '\n';
      out += line;
    };
    // Text written directly inside the list is shown by browsers, so it is the page's text
    // too: it keeps its place as a line of its own between the items.
    InlineRun loose;
    const auto flush_loose = [&] {
      add_line(loose.finish());
      loose = InlineRun();
    };
    for (const GumboNode* child : children_of(node)) {
      const GumboTag tag = tag_of(child);
      if (tag == GUMBO_TAG_LI) {
        // Loose text before this item is written first, or it would land after it.
        flush_loose();
        std::string marker = "*   ";
        if (tag_of(node) == GUMBO_TAG_OL) {
          // Pads shorter numbers so that the item texts line up: in a list of ten, "1." gets three
          // spaces and "10." two, both five wide. The cap is 4 because five spaces after a marker
          // would start an indented code block.
          const std::size_t spaces = std::min<std::size_t>(4, 2 + widest - digit_count(number));
          marker = std::to_string(number++) + "." + std::string(spaces, ' ');
        }
        add_line(list_item(marker, child));
      } else if (child->type == GUMBO_NODE_ELEMENT && is_block(tag)) {
        flush_loose();
        // A list written directly inside a list belongs to the item before it.
        const std::string nested = block_of(child).text;
        // Four spaces match the width of "*   " and of "1.  ", which puts the block inside the
        // item above. When nothing has been written yet there is no such item, so it stays at the
        // margin.
        add_line(out.empty() || nested.empty() ? nested : "    " + indent_continuation(nested, "    "));
      } else {
        add_inline(loose, child);
      }
    }
    flush_loose();
    return out;
  }

  // Lines after the first are indented by the marker's width, which keeps them part of the item:
  // five spaces under "10.  ". An item without content still gives its marker.
  std::string list_item(const std::string& marker, const GumboNode* node) {
    const std::string body = join(blocks(node), true);
    return marker + indent_continuation(body, std::string(marker.size(), ' '));
  }

  std::string code_block(const GumboNode* node) {
    std::string code;
    add_raw_text(code, node);
    // Only one line feed is dropped, since the closing fence brings its own; further blank lines
    // belong to the code.
    if (code.ends_with('\n')) code.pop_back();
    if (code.empty()) return {};
    // Three backticks at least; code that itself holds a run of three is fenced with four.
    const std::string fence(std::max<std::size_t>(3, longest_backtick_run(code) + 1), '`');
    return fence + "\n" + code + "\n" + fence;
  }

  // The text as parsed, with no collapsing or escaping, and a line feed for each break element.
  // Only these write anything, so emphasis, links and images inside code leave no marks.
  static void add_raw_text(std::string& out, const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      out += node->v.text.text;
      return;
    }
    if (node->type != GUMBO_NODE_ELEMENT || is_dropped(tag_of(node))) return;
    if (tag_of(node) == GUMBO_TAG_BR) {
      out += '\n';
      return;
    }
    for (const GumboNode* child : children_of(node)) add_raw_text(out, child);
  }

  static std::string quote(std::string_view inner) {
    std::string out;
    std::size_t start = 0;
    // Without the test for empty, a quote with no content would still give a lone ">".
    while (!inner.empty() && start <= inner.size()) {
      const std::size_t end = std::min(inner.find('\n', start), inner.size());
      const std::string_view line = inner.substr(start, end - start);
      if (start > 0) out += '\n';
      // A blank line keeps its ">", so that the paragraphs around it stay in one quote.
      out += line.empty() ? ">" : "> ";
      out += line;
      start = end + 1;
    }
    return out;
  }

  std::string table(const GumboNode* node) {
    std::vector<TableRow> rows;
    std::string caption;
    collect_rows(node, rows, caption);
    // A table with no rows leaves its caption, or nothing at all.
    if (rows.empty()) return caption;
    std::string rendered = render_markdown_table(rows);
    return caption.empty() ? rendered : caption + "\n\n" + rendered;
  }

  // Goes down only through the sections of this table. Rows of a table nested in a cell are not
  // taken here; they arrive as part of that cell's text.
  void collect_rows(const GumboNode* node, std::vector<TableRow>& rows, std::string& caption) {
    for (const GumboNode* child : children_of(node)) {
      const GumboTag tag = tag_of(child);
      if (tag == GUMBO_TAG_TR) {
        TableRow row;
        for (const GumboNode* cell : children_of(child)) {
          if (tag_of(cell) != GUMBO_TAG_TD && tag_of(cell) != GUMBO_TAG_TH) continue;
          row.push_back(cell_text(cell));
        }
        rows.push_back(std::move(row));
      } else if (tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT) {
        collect_rows(child, rows, caption);
      } else if (tag == GUMBO_TAG_CAPTION) {
        caption = join(blocks(child), false);
      }
    }
  }

  // A Markdown table row is a single line, so the cell's blocks are joined with spaces and line
  // feeds are removed.
  std::string cell_text(const GumboNode* cell) {
    std::string flat;
    for (const Block& block : blocks(cell)) {
      if (!flat.empty()) flat += ' ';
      flat += block.text;
    }
    std::string out;
    for (std::size_t i = 0; i < flat.size(); ++i) {
      // The two spaces of a hard break go first, so "a", a break and "b" come out as "a b".
      if (flat[i] == '\n') {
        while (out.ends_with(' ')) out.pop_back();
        out += ' ';
        continue;
      }
      // A bare "|" would end the cell, even one that came from a nested table.
      if (flat[i] == '|') out += '\\';
      out += flat[i];
    }
    return out;
  }

  void add_children(InlineRun& run, const GumboNode* node) {
    for (const GumboNode* child : children_of(node)) add_inline(run, child);
  }

  void add_inline(InlineRun& run, const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        run.add_text(node->v.text.text, true);
        return;
      case GUMBO_NODE_ELEMENT:
        break;
      // Comments and templates add nothing.
      default:
        return;
    }
    const GumboTag tag = tag_of(node);
    if (is_dropped(tag)) return;
    if (tag == GUMBO_TAG_BR) return run.add_break();
    if (tag == GUMBO_TAG_IMG) return add_image(run, node);
    if (is_inline_code(tag)) return add_code_span(run, node);
    // Where this element's output begins, so that wrap_since can put marks round it once the
    // children are written.
    const std::size_t from = run.raw().size();
    // Reached only below a heading or an inline element, since blocks() and list() take their
    // block children themselves. Just the words are kept, not the block's own Markdown form.
    if (is_block(tag)) {
      // A block inside inline content (a heading in a link) keeps its words apart.
      run.add_text(" ", false);
      add_children(run, node);
      run.add_text(" ", false);
      return;
    }
    add_children(run, node);
    if (const std::string_view marker = emphasis_marker(tag); !marker.empty()) {
      run.wrap_since(from, marker, marker);
    } else if (tag == GUMBO_TAG_A) {
      const std::string_view href = attribute_of(node, "href");
      // An anchor without a target keeps its words as plain text.
      if (!href.empty()) run.wrap_since(from, "[", "](" + link_target(node, href) + ")");
    }
  }

  // A space or a parenthesis could end the target early, so they are percent-encoded: "a b(1)"
  // becomes "a%20b%281%29". A title follows in quotes, with its own quotes and backslashes
  // escaped.
  static std::string link_target(const GumboNode* node, std::string_view href) {
    std::string target;
    for (const char c : href) {
      if (c == ' ') target += "%20";
      else if (c == '(') target += "%28";
      else if (c == ')') target += "%29";
      else target += c;
    }
    const std::string_view title = attribute_of(node, "title");
    if (title.empty()) return target;
    target += " \"";
    for (const char c : title) {
      if (c == '"' || c == '\\') target += '\\';
      target += c;
    }
    return target + "\"";
  }

  static void add_image(InlineRun& run, const GumboNode* node) {
    const std::string_view src = attribute_of(node, "src");
    // An image without a source is left out entirely, its alternative text included.
    if (src.empty()) return;
    run.raw() += "![";
    run.add_text(attribute_of(node, "alt"), true);
    run.raw() += "](" + link_target(node, src) + ")";
  }

  static void add_code_span(InlineRun& run, const GumboNode* node) {
    std::string raw;
    add_raw_text(raw, node);
    // A run of its own collapses the white space. finish() is not used, because the backslashes it
    // puts at line starts would show inside code.
    InlineRun collapsed;
    collapsed.add_text(raw, false);
    std::string code = collapsed.raw();
    if (code.ends_with(' ')) code.pop_back();
    if (code.empty()) return;
    const std::string fence(longest_backtick_run(code) + 1, '`');
    // A backtick at either edge would merge with the fence. The space keeps them apart, and
    // Markdown strips one from each side when both are there.
    const bool pad = code.starts_with('`') || code.ends_with('`');
    run.raw() += fence + (pad ? " " : "") + code + (pad ? " " : "") + fence;
  }
};

// HTML gives a numeric character reference past U+10FFFF the character U+FFFD, but the
// parser's arithmetic overflows on long ones ("&#999999999999" came out as a byte that is
// not UTF-8, "&#4294967393;" as "a"). Such references are spelled as U+FFFD's own before
// the parse.
std::optional<std::string_view> replacement_spelling(const NumericReference& reference) {
  if (reference.value < kPastLastCodePoint) return std::nullopt;
  return "&#xFFFD;";
}

// Gumbo frees the tree through the deallocator in the options, so these must be the ones the parse
// was given.
struct GumboDestroyer {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

}  // namespace

std::expected<std::string, std::string> html_to_markdown(std::string_view html) {
  // Declared before `output` and so destroyed after it: Gumbo's tree keeps pointers into the bytes
  // it parsed.
  std::string storage;
  ReferenceRewrite references(html, storage);
  references.rewrite(0, html.size(), &replacement_spelling);
  const std::string_view page = references.result();
  std::unique_ptr<GumboOutput, GumboDestroyer> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size()));
  if (!output || output->root == nullptr) return std::unexpected(std::string(kHtmlUnparsable));
  // The writer returns a string of its own, so nothing in the result points into the tree, which
  // is freed on return.
  std::string markdown = MarkdownWriter().document(output->root);
  // Whatever else the parser hands over that is not UTF-8 is replaced, never passed on.
  if (!text::is_valid_utf8(markdown)) markdown = text::decode_utf8_lossy(markdown);
  return markdown;
}

}  // namespace ramifex::attachments

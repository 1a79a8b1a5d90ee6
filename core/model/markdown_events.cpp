#include "core/model/markdown_events.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace ramifex::model {

namespace {

// Line starts at LF, CR LF and a lone CR, as the parser counts lines.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text) : text_(text) {
    starts_.reserve(text.size() / 32 + 1);
    starts_.push_back(0);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    if (std::memchr(begin, '\r', text.size()) == nullptr) {
      for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));) {
        ++p;
        starts_.push_back(static_cast<std::size_t>(p - begin));
      }
      return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        starts_.push_back(i + 1);
      } else if (text[i] == '\r') {
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        starts_.push_back(i + 1);
      }
    }
  }

  std::size_t count() const { return starts_.size(); }
  // 1-based line numbers; a line past the text stands at its end.
  std::size_t start(int line) const {
    return line >= 1 && static_cast<std::size_t>(line) <= count() ? starts_[line - 1] : text_.size();
  }
  // Where the line's text ends, before its terminator.
  std::size_t end(int line) const {
    if (line < 1 || static_cast<std::size_t>(line) >= count()) return text_.size();
    std::size_t end = starts_[line] - 1;  // the LF or the lone CR
    if (text_[end] == '\n' && end > starts_[line - 1] && text_[end - 1] == '\r') --end;
    return end;
  }
  std::string_view text_of(int line) const {
    return text_.substr(start(line), end(line) - start(line));
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// Cells of a table delimiter row that holds at least one pipe ("| --- | :-: |"), or 0.
// Block quote markers in front of it are skipped.
std::size_t delimiter_row_cells(std::string_view line) {
  if (line.find('|') == std::string_view::npos) return 0;
  std::size_t i = 0;
  while (i < line.size() && (is_space_or_tab(line[i]) || line[i] == '>')) ++i;
  line.remove_prefix(i);
  while (!line.empty() && is_space_or_tab(line.back())) line.remove_suffix(1);
  if (line.empty()) return 0;
  if (line.front() == '|') line.remove_prefix(1);
  if (!line.empty() && line.back() == '|') line.remove_suffix(1);
  std::size_t cells = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t bar = line.find('|', pos);
    std::string_view cell = line.substr(pos, bar == std::string_view::npos ? line.npos : bar - pos);
    while (!cell.empty() && is_space_or_tab(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && is_space_or_tab(cell.back())) cell.remove_suffix(1);
    if (!cell.empty() && cell.front() == ':') cell.remove_prefix(1);
    if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
    if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return 0;
    ++cells;
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  return cells;
}

bool is_blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return is_space_or_tab(c) || c == '>'; });
}

// The bytes the parser reads: the text itself unless it holds a NUL (which the parser
// widens to three bytes, shifting every position after it) or the delimiter row of an
// oversized table. Either is replaced byte for byte in a copy, so positions still index
// the original text.
std::string_view parse_text(std::string_view text, const LineIndex& lines, std::string& copy) {
  auto ensure_copy = [&] {
    if (copy.empty()) copy.assign(text);
  };
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
    ensure_copy();
    std::replace(copy.begin(), copy.end(), '\0', 'x');
  }
  if (text.find('|') != std::string_view::npos) {
    const int count = static_cast<int>(lines.count());
    std::vector<int> next_blank;  // per line: the first blank line at or after it
    for (int line = 1; line <= count; ++line) {
      const std::size_t cells = delimiter_row_cells(lines.text_of(line));
      if (cells < 2) continue;
      if (next_blank.empty()) {
        next_blank.assign(count + 2, count + 1);
        for (int l = count; l >= 1; --l) {
          next_blank[l] = is_blank_line(lines.text_of(l)) ? l : next_blank[l + 1];
        }
      }
      const std::size_t following = static_cast<std::size_t>(next_blank[line + 1] - line - 1);
      if (cells * following > MAX_TABLE_CELLS) {
        ensure_copy();
        const std::size_t dash = text.find('-', lines.start(line));
        copy[dash] = 'x';
      }
    }
  }
  return copy.empty() ? text : std::string_view(copy);
}

void ensure_extensions_registered() {
  // The registry of extensions is global and its registration is not thread-safe.
  static std::once_flag once;
  std::call_once(once, cmark_gfm_core_extensions_ensure_registered);
}

struct Document {
  cmark_node* root = nullptr;
  cmark_iter* iter = nullptr;
  ~Document() {
    if (iter) cmark_iter_free(iter);
    if (root) cmark_node_free(root);
  }
};

cmark_node* parse(std::string_view bytes) {
  ensure_extensions_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser, bytes.data(), bytes.size());
  cmark_node* root = cmark_parser_finish(parser);
  cmark_parser_free(parser);
  return root;
}

// The table extension exports no constant for its node type, only its name.
bool is_table(cmark_node* node) {
  return std::strcmp(cmark_node_get_type_string(node), "table") == 0;
}

bool is_inline(cmark_node* node) {
  return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
}

// Number of lines of a paragraph's content ("a\nb" and "a\nb\n" are two).
int content_lines(cmark_node* paragraph) {
  const char* content = cmark_node_get_string_content(paragraph);
  if (content == nullptr || *content == '\0') return 0;
  const std::string_view s(content);
  const int breaks = static_cast<int>(std::count(s.begin(), s.end(), '\n'));
  return s.back() == '\n' ? breaks : breaks + 1;
}

// A node's position as the parser reports it: 1-based lines and byte columns, the end
// column inclusive, 0 for "at the start of that line".
struct Position {
  int start_line = 0;
  int start_column = 0;
  int end_line = 0;
  int end_column = 0;
};

Position position_of(cmark_node* node) {
  return {cmark_node_get_start_line(node), cmark_node_get_start_column(node),
          cmark_node_get_end_line(node), cmark_node_get_end_column(node)};
}

class Walker {
 public:
  Walker(std::string_view text, const LineIndex& lines, MarkdownEventSink& sink)
      : text_(text), lines_(lines), sink_(sink) {}

  void walk(cmark_node* root) {
    Document doc;
    doc.root = root;
    doc.iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(doc.iter)) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(doc.iter);
      if (node == root) continue;
      if (event == CMARK_EVENT_EXIT) {
        leave(node);
        continue;
      }
      if (cmark_node_get_type(node) == CMARK_NODE_THEMATIC_BREAK) {
        sink_.thematic_break(range_of(node));
        continue;
      }
      cmark_node* first = cmark_node_first_child(node);
      if (first == nullptr || is_inline(first)) {
        // A leaf block: its inline content is of no interest, so skip past it.
        const ByteRange range = range_of(node);
        sink_.start(element_of(node), range);
        sink_.end(range);
        cmark_iter_reset(doc.iter, node, CMARK_EVENT_EXIT);
        continue;
      }
      enter(node);
    }
  }

 private:
  static MarkdownElement element_of(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_LIST: return MarkdownElement::List;
      case CMARK_NODE_ITEM: return MarkdownElement::Item;
      default: return MarkdownElement::Other;
    }
  }

  void enter(cmark_node* node) {
    const ByteRange range = range_of(node);
    const MarkdownElement element = element_of(node);
    if (element == MarkdownElement::Item) item_content_.push_back(content_column(node));
    open_.push_back(range);
    sink_.start(element, range);
  }

  void leave(cmark_node* node) {
    if (open_.empty()) return;
    const ByteRange range = open_.back();
    open_.pop_back();
    if (cmark_node_get_type(node) == CMARK_NODE_ITEM && !item_content_.empty()) {
      item_content_.pop_back();
    }
    sink_.end(range);
  }

  std::size_t offset(int line, int column) const {
    return std::min(lines_.start(line) + static_cast<std::size_t>(std::max(column, 1) - 1),
                    text_.size());
  }

  std::size_t first_non_space(int line) const {
    std::size_t at = lines_.start(line);
    const std::size_t end = lines_.end(line);
    while (at < end && is_space_or_tab(text_[at])) ++at;
    return at;
  }

  ByteRange range_of(cmark_node* node) {
    Position pos = position_of(node);
    const bool top_level = cmark_node_parent(cmark_node_parent(node)) == nullptr;
    std::size_t start;
    if (top_level) {
      repair_top_level(node, pos);
      start = pos.start_line >= 1 ? offset(pos.start_line, pos.start_column) : 0;
    } else {
      start = offset(pos.start_line, pos.start_column);
    }
    const auto type = cmark_node_get_type(node);
    const bool list_or_item = type == CMARK_NODE_ITEM || type == CMARK_NODE_LIST;
    // The parser starts an item, and the list its first item opens, at the marker.
    if (list_or_item) start = item_start(start, lines_.start(pos.start_line));
    std::size_t end;
    if (pos.start_line < 1) {
      end = start;
    } else if (pos.end_column <= 0) {
      end = lines_.start(pos.end_line);
    } else if (top_level || list_or_item) {
      // The parser ends an ATX heading before its closing "#"s (an empty one before its
      // only "#"), and every list and item that ends with it ends there too. A top-level
      // block, a list and an item own the rest of their last line.
      end = lines_.end(pos.end_line);
    } else {
      end = offset(pos.end_line, pos.end_column) + 1;
    }
    end = std::clamp(end, start, text_.size());
    return {start, end};
  }

  // Position faults of the parser, all on top-level blocks.
  void repair_top_level(cmark_node* node, Position& pos) const {
    const auto type = cmark_node_get_type(node);
    if (type == CMARK_NODE_PARAGRAPH) {
      cmark_node* next = cmark_node_next(node);
      if (pos.start_line == 0 && next != nullptr &&
          is_table(next)) {
        // A table that interrupts a paragraph takes over the paragraph's position: the
        // paragraph is the lines in front of the table's header row.
        const Position table = position_of(next);
        const int n = content_lines(node);
        if (n > 0) {
          pos = {table.start_line, table.start_column, table.start_line + n - 1, 1};
        }
        return;
      }
      // Link reference definitions at the start of a paragraph stay inside its range,
      // although they are not part of its content.
      const std::size_t at = offset(pos.start_line, pos.start_column);
      if (at >= text_.size() || text_[at] != '[') return;
      const int first = pos.end_line - content_lines(node) + 1;
      if (first > pos.start_line) {
        pos.start_line = first;
        pos.start_column = static_cast<int>(first_non_space(first) - lines_.start(first)) + 1;
      }
    } else if (is_table(node)) {
      cmark_node* previous = cmark_node_previous(node);
      if (previous != nullptr && cmark_node_get_type(previous) == CMARK_NODE_PARAGRAPH &&
          cmark_node_get_start_line(previous) == 0) {
        const int header = pos.start_line + content_lines(previous);
        pos.start_line = header;
        pos.start_column = static_cast<int>(first_non_space(header) - lines_.start(header)) + 1;
      }
    } else if (type == CMARK_NODE_HTML_BLOCK) {
      // An HTML block that ends at a closing marker ("-->", "?>", "</pre>", ...) is reported
      // to end a line early, or nowhere when it is one line.
      if (const int closing = html_block_closing_line(pos); closing > 0) {
        pos.end_line = closing;
        pos.end_column = 1;
      }
    } else if (type == CMARK_NODE_HEADING) {
      if (!is_atx_heading_line(lines_.text_of(pos.start_line))) {
        // A setext heading's end is a line late when a non-blank line follows it.
        for (int line = pos.start_line + 1; line <= pos.end_line; ++line) {
          if (is_setext_underline(lines_.text_of(line))) {
            pos.end_line = line;
            pos.end_column = 1;
            break;
          }
        }
      }
    }
  }

  // The line that closes an HTML block opened at `pos` by one of the kinds that end at a
  // marker rather than at a blank line, or 0. The parser looks for the marker from the
  // block's first character on, so the opening line can close it too.
  int html_block_closing_line(const Position& pos) const {
    const std::size_t start = offset(pos.start_line, pos.start_column);
    const std::span<const std::string_view> closers =
        html_block_closers(text_.substr(start, lines_.end(pos.start_line) - start));
    if (closers.empty()) return 0;
    for (int l = pos.start_line; static_cast<std::size_t>(l) <= lines_.count(); ++l) {
      const std::string_view line = lines_.text_of(l);
      for (const std::string_view closer : closers) {
        if (contains_ignoring_case(line, closer)) return l;
      }
    }
    return 0;
  }

  static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  static bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (lower(text[i]) != prefix[i]) return false;
    }
    return true;
  }

  static bool contains_ignoring_case(std::string_view text, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
      if (starts_with_ignoring_case(text.substr(i), needle)) return true;
    }
    return false;
  }

  // The closing markers of the HTML block kinds that end at a marker, given the start of
  // the block's first line; none for the kinds that end at a blank line. These are the
  // linked parser's rules: a "<script", "<pre" or "<style" block ends at a line that holds
  // any of the three closing tags, and "<textarea" opens no such block.
  static std::span<const std::string_view> html_block_closers(std::string_view line) {
    static constexpr std::string_view RAW_OPENERS[] = {"<script", "<pre", "<style"};
    static constexpr std::string_view RAW_CLOSERS[] = {"</script>", "</pre>", "</style>"};
    static constexpr std::string_view COMMENT[] = {"-->"};
    static constexpr std::string_view INSTRUCTION[] = {"?>"};
    static constexpr std::string_view CDATA[] = {"]]>"};
    static constexpr std::string_view DECLARATION[] = {">"};
    for (const std::string_view open : RAW_OPENERS) {
      if (!starts_with_ignoring_case(line, open)) continue;
      const std::size_t after = open.size();
      if (after == line.size() || line[after] == '>' || is_space_or_tab(line[after])) {
        return RAW_CLOSERS;
      }
    }
    if (line.starts_with("<!--")) return COMMENT;
    if (line.starts_with("<?")) return INSTRUCTION;
    if (line.starts_with("<![CDATA[")) return CDATA;
    if (line.size() > 2 && line.starts_with("<!") &&
        ((line[2] >= 'A' && line[2] <= 'Z') || (line[2] >= 'a' && line[2] <= 'z'))) {
      return DECLARATION;
    }
    return {};
  }

  // "#" to "######" after at most three spaces, then the end of the line or a space or tab.
  static bool is_atx_heading_line(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    std::size_t hashes = 0;
    while (i < line.size() && line[i] == '#') ++i, ++hashes;
    return hashes >= 1 && hashes <= 6 && (i == line.size() || is_space_or_tab(line[i]));
  }

  static bool is_setext_underline(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    if (i >= line.size() || (line[i] != '=' && line[i] != '-')) return false;
    const char mark = line[i];
    while (i < line.size() && line[i] == mark) ++i;
    while (i < line.size() && is_space_or_tab(line[i])) ++i;
    return i == line.size();
  }

  // The parser starts an item at its marker; indentation in front of the marker belongs to
  // the item, back to the content column of the item around it. The line's start comes
  // from the index: walking back to it would make a line of nested items quadratic.
  std::size_t item_start(std::size_t marker, std::size_t line_start) const {
    std::size_t bound = line_start;
    if (!item_content_.empty()) bound = std::max(bound, line_start + item_content_.back());
    std::size_t start = marker;
    while (start > bound && is_space_or_tab(text_[start - 1])) --start;
    return start;
  }

  // Where an item's content begins, as a byte offset from its line's start: the marker,
  // then one to four columns of padding (one when there are five or more, or when the rest
  // of the line is blank).
  std::size_t content_column(cmark_node* node) const {
    const int line = cmark_node_get_start_line(node);
    const std::size_t line_start = lines_.start(line);
    const std::size_t line_end = lines_.end(line);
    std::size_t p = offset(line, cmark_node_get_start_column(node));
    if (p < line_end && (text_[p] == '-' || text_[p] == '+' || text_[p] == '*')) {
      ++p;
    } else {
      while (p < line_end && text_[p] >= '0' && text_[p] <= '9') ++p;
      if (p < line_end) ++p;  // "." or ")"
    }
    std::size_t q = p;
    std::size_t column = p - line_start;
    const std::size_t marker_end_column = column;
    while (q < line_end && is_space_or_tab(text_[q])) {
      column = text_[q] == '\t' ? (column / 4 + 1) * 4 : column + 1;
      ++q;
    }
    if (q == line_end || column - marker_end_column >= 5) return p + 1 - line_start;
    return q - line_start;
  }

  std::string_view text_;
  const LineIndex& lines_;
  MarkdownEventSink& sink_;
  std::vector<ByteRange> open_;
  std::vector<std::size_t> item_content_;
};

}  // namespace

void read_markdown_events(std::string_view text, MarkdownEventSink& sink) {
  const LineIndex lines(text);
  std::string copy;
  cmark_node* root = parse(parse_text(text, lines, copy));
  Walker(text, lines, sink).walk(root);
}

}  // namespace ramifex::model

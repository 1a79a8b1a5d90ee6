/*
 * Scans a page's text for tags and keeps a running depth, without building a tree.
 * html_nesting_depth lower-cases a copy and hands it to NestingScan, whose run jumps from one "<"
 * to the next; step classifies the markup there and returns a position past that "<", so the scan
 * must end. start_tag and end_tag share depth_, the stack of svg and math contexts and the
 * open-once flags; deepest_ changes only in raise. Names are compared with lower-case lists, so
 * the lowering has to come first.
 */
#include "core/attachments/html_nesting.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/attachments/html_space.hpp"

namespace ramifex::attachments {
namespace {

// Elements a parser closes implicitly or never nests deeply: they don't add depth.
constexpr std::array<std::string_view, 35> kNotCounting = {
    "p",     "br",    "hr",     "li",    "dt",     "dd",       "rb",       "rt",    "rp",
    "rtc",   "tr",    "td",     "th",    "col",    "img",      "wbr",      "area",  "base",
    "link",  "meta",  "html",   "head",  "body",   "embed",    "input",    "param", "track",
    "thead", "tbody", "tfoot",  "source", "option", "caption", "optgroup", "colgroup"};

// Start tags that end foreign (svg, math) content.
constexpr std::array<std::string_view, 44> kBreakout = {
    "b",    "big",   "blockquote", "body",  "br",      "center", "code",   "dd",   "div",
    "dl",   "dt",    "em",         "embed", "h1",      "h2",     "h3",     "h4",   "h5",
    "h6",   "head",  "hr",         "i",     "img",     "li",     "listing", "menu", "meta",
    "nobr", "ol",    "p",          "pre",   "ruby",    "s",      "small",  "span", "strong",
    "strike", "sub", "sup",        "table", "tt",      "u",      "ul",     "var"};

// Inside these, tags are handled as ordinary HTML again. "title" is in kRawText too; start_tag
// tests for foreign content first, so an svg title becomes an integration point instead of skipped
// text.
constexpr std::array<std::string_view, 9> kIntegrationPoints = {
    "foreignobject", "desc", "title", "mtext", "annotation-xml", "mi", "mo", "mn", "ms"};

constexpr std::array<std::string_view, 4> kRawText = {"script", "style", "title", "textarea"};

// A foreign stack this tall is treated as empty and stops growing.
constexpr std::size_t kForeignStackCap = 4096;

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

bool is_ascii_letter(char c) { return c >= 'a' && c <= 'z'; }
// The digits are needed for "h1" to "h6", the hyphen for "annotation-xml".
bool is_name_char(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-'; }

// "a", "nobr", "button", "form" each have a flag; "h1" to "h6" share the fifth.
int open_once_slot(std::string_view name) {
  if (name == "a") return 0;
  if (name == "nobr") return 1;
  if (name == "button") return 2;
  if (name == "form") return 3;
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return 4;
  return -1;
}

// One open svg, math or integration point. Other foreign elements, such as "g", raise the depth
// but are not pushed.
struct ForeignEntry {
  std::string name;
  bool integration_point = false;
};

class NestingScan {
 public:
  explicit NestingScan(std::string text) : text_(std::move(text)) {}

  std::size_t run() {
    std::size_t pos = 0;
    while ((pos = text_.find('<', pos)) != std::string::npos) pos = step(pos);
    return deepest_;
  }

 private:
  std::size_t end() const { return text_.size(); }
  bool at(std::size_t pos, std::string_view s) const {
    return text_.compare(pos, s.size(), s) == 0;
  }
  // Index just past the first `needle` at or after `from`, or the end of the text.
  std::size_t past(std::string_view needle, std::size_t from) const {
    const std::size_t found = text_.find(needle, from);
    return found == std::string::npos ? end() : found + needle.size();
  }

  // Handles the markup at `lt` (a "<") and answers where the scan goes on.
  std::size_t step(std::size_t lt) {
    if (at(lt, "<!--")) return skip_comment(lt);
    if (at(lt, "<?") || at(lt, "<!")) return past(">", lt);
    const bool is_end = at(lt, "</");
    const std::size_t name_start = lt + (is_end ? 2 : 1);
    if (name_start >= end() || !is_ascii_letter(text_[name_start])) return lt + 1;
    std::size_t name_end = name_start;
    while (name_end < end() && is_name_char(text_[name_end])) ++name_end;
    const std::string name = text_.substr(name_start, name_end - name_start);
    const std::size_t gt = tag_end(name_end);
    // A slash closes the tag only right after the name, whitespace or a quote. In "<g/>" the name
    // ends at 2 and the ">" is at 3, so it closes itself; in "<g id=a/>" the slash belongs to the
    // unquoted value.
    const bool self_closing = gt < end() && gt > name_start && text_[gt - 1] == '/' &&
                              (gt - 1 == name_end || is_html_space(text_[gt - 2]) ||
                               text_[gt - 2] == '"' || text_[gt - 2] == '\'');
    if (is_end) {
      end_tag(name);
      return gt;
    }
    return start_tag(name, std::string_view(text_).substr(name_end, gt - name_end), self_closing,
                     gt);
  }

  std::size_t skip_comment(std::size_t lt) {
    // These two short forms are complete, empty comments. The search from lt + 4 would start too
    // late to see their end and would swallow the text after them.
    if (at(lt, "<!-->")) return lt + 5;
    if (at(lt, "<!--->")) return lt + 6;
    const std::size_t close = text_.find("-->", lt + 4);
    const std::size_t bang_close = text_.find("--!>", lt + 4);
    if (close == std::string::npos && bang_close == std::string::npos) return end();
    // The earlier of the two endings wins: in "<!-- a --!> b -->" the comment ends at index 11, so
    // " b -->" is scanned as text.
    if (bang_close == std::string::npos || (close != std::string::npos && close < bang_close)) {
      return close + 3;
    }
    return bang_close + 4;
  }

  // The ">" that ends a tag whose name ends at `from`, skipping quoted attribute values.
  std::size_t tag_end(std::size_t from) const {
    std::size_t pos = from;
    while (pos < end()) {
      const char c = text_[pos];
      if (c == '>') return pos;
      ++pos;
      if (c != '=') continue;
      while (pos < end() && is_html_space(text_[pos])) ++pos;
      // A quote opens a value only after "=". A ">" inside the value doesn't end the tag, and an
      // unclosed quote runs the tag to the end of the text.
      if (pos < end() && (text_[pos] == '"' || text_[pos] == '\'')) {
        const std::size_t close = text_.find(text_[pos], pos + 1);
        pos = close == std::string::npos ? end() : close + 1;
      }
    }
    return end();
  }

  void raise() { deepest_ = std::max(deepest_, ++depth_); }

  void end_tag(const std::string& name) {
    if (!foreign_.empty() && foreign_.back().name == name) foreign_.pop_back();
    if (const int slot = open_once_slot(name); slot >= 0) open_once_[slot] = false;
    // depth_ is unsigned, so a stray end tag at depth 0 must not lower it: it would wrap to a huge
    // value.
    if (!is_one_of(kNotCounting, name) && depth_ > 0) --depth_;
  }

  std::size_t start_tag(const std::string& name, std::string_view attributes, bool self_closing,
                        std::size_t gt) {
    bool in_foreign = false;
    // The stack can reach 4097 entries, one over the cap. From then on stack_full_ stays set, and
    // later svg and math tags raise the depth without being pushed.
    if (foreign_.size() > kForeignStackCap) {
      stack_full_ = true;
    } else {
      in_foreign = !foreign_.empty() && !foreign_.back().integration_point;
    }
    // An HTML tag such as "div" directly in svg ends the svg, so entries are popped down to the
    // nearest integration point, or all of them if there is none. The tag is then handled as HTML
    // below.
    if (in_foreign && breaks_out(name, attributes)) {
      while (!foreign_.empty() && !foreign_.back().integration_point) foreign_.pop_back();
      in_foreign = false;
    }
    const bool counts = !is_one_of(kNotCounting, name);
    if (name == "math" || name == "svg") {
      if (!self_closing) {
        if (!stack_full_) foreign_.push_back({name, false});
        raise();
      }
      return gt;
    }
    if (in_foreign) {
      // The closing slash matters only for svg, math and foreign content. HTML ignores it on
      // ordinary elements, so "<div/>" goes on to raise the depth.
      if (self_closing) return gt;
      if (is_one_of(kIntegrationPoints, name)) foreign_.push_back({name, true});
      if (counts) raise();
      return gt;
    }
    // What looks like a tag in raw text is not one, so the scan jumps past the matching end tag,
    // or to the end of the text without one. end_tag never sees that end tag, which fits, as no
    // level was added.
    if (is_one_of(kRawText, name)) {
      const std::size_t close = text_.find("</" + name, gt);
      return close == std::string::npos ? end() : past(">", close);
    }
    // A repeat while the flag is set adds no level: three "a" start tags in a row give a depth of
    // 1, and so do "h1" and "h2".
    if (const int slot = open_once_slot(name); slot >= 0) {
      if (!open_once_[slot]) {
        open_once_[slot] = true;
        raise();
      }
      return gt;
    }
    if (counts) raise();
    return gt;
  }

  static bool breaks_out(const std::string& name, std::string_view attributes) {
    if (is_one_of(kBreakout, name)) return true;
    return name == "font" && (attributes.find("color") != std::string_view::npos ||
                              attributes.find("face") != std::string_view::npos ||
                              attributes.find("size") != std::string_view::npos);
  }

  std::string text_;
  std::size_t depth_ = 0;
  std::size_t deepest_ = 0;
  std::vector<ForeignEntry> foreign_;
  bool stack_full_ = false;
  std::array<bool, 5> open_once_{};
};

}  // namespace

std::size_t html_nesting_depth(std::string_view html) {
  std::string lowered(html);
  // Only the bytes A to Z change, so UTF-8 sequences stay intact.
  std::ranges::transform(lowered, lowered.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return NestingScan(std::move(lowered)).run();
}

}  // namespace ramifex::attachments

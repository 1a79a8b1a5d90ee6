/*
 * Makes a short plain-text name out of a block's markdown. The block is joined into one line,
 * freed of leading markers, then of link and code punctuation, and split into words that lose
 * their emphasis marks. If no word has a letter or digit, the name is built from the parent's name
 * instead. The middle steps pass string views along, so the strings they point into must outlive
 * the word list.
 */
#include "core/ops/branch_name.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unicode/uchar.h>

#include <vector>

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::ops {
namespace {

constexpr std::string_view kEllipsis = "…";

// Only the fence lines are recognised, so the code between them stays in the text and can supply
// the name.
bool is_fence_line(std::string_view line) {
  std::string_view rest = text::trim_start(line);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

// The block's lines joined by single spaces, without the fence lines of code blocks.
std::string join_lines_without_fences(std::string_view md) {
  std::vector<std::string_view> kept;
  while (true) {
    // Without a further newline, end is npos and substr takes all that is left, so the last line
    // is handled before the loop breaks. An empty block gives one empty line.
    std::size_t end = md.find('\n');
    std::string_view line = md.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!is_fence_line(line)) kept.push_back(line);
    if (end == std::string_view::npos) break;
    md.remove_prefix(end + 1);
  }
  return fmt::format("{}", fmt::join(kept, " "));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the markdown line prefix at the start of the text, or 0 when none is there.
std::size_t line_prefix_length(std::string_view text) {
  // A quote mark needs no space after it, unlike the other prefixes. Nested marks such as ">>" go
  // one at a time through the caller's loop.
  if (text.starts_with('>')) return 1;
  std::size_t hashes = 0;
  while (hashes < text.size() && text[hashes] == '#') ++hashes;
  // One to six hashes and a space make a heading, so "## Plan" gives 3, while "#tag" and seven
  // hashes give 0.
  if (hashes >= 1 && hashes <= 6 && text.substr(hashes).starts_with(' ')) return hashes + 1;
  for (std::string_view bullet : {"- ", "* ", "+ "}) {
    if (text.starts_with(bullet)) return bullet.size();
  }
  if (text.size() >= 4 && text[0] == '[' && (text[1] == ' ' || text[1] == 'x' || text[1] == 'X') &&
      text[2] == ']' && text[3] == ' ') {
    return 4;
  }
  std::size_t digits = 0;
  while (digits < text.size() && is_digit(text[digits])) ++digits;
  // The 2 covers the dot or bracket and its space: "12. Next" gives 4.
  if (digits > 0 && (text.substr(digits).starts_with(". ") || text.substr(digits).starts_with(") "))) {
    return digits + 2;
  }
  return 0;
}

// Prefixes can be stacked, so stripping repeats until none is found: "> - [x] Ship it" loses ">",
// "- " and "[x] " in turn and leaves "Ship it". Each round removes at least one character, so the
// loop ends.
std::string_view strip_line_prefixes(std::string_view text) {
  while (true) {
    text = text::trim_start(text);
    std::size_t length = line_prefix_length(text);
    if (length == 0) return text;
    text.remove_prefix(length);
  }
}

// Drops link targets ("](...)"), brackets, backticks and the "!" of an image.
std::string strip_link_and_code_punctuation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool next_is = i + 1 < text.size();
    if (c == ']' && next_is && text[i + 1] == '(') {
      std::size_t close = text.find(')', i + 2);
      // A target that is never closed ends the text here: "see [a](b" gives "see a".
      if (close == std::string_view::npos) break;
      // The loop's own increment then steps past the closing bracket, so "[docs](x) now" becomes
      // "docs now".
      i = close;
      continue;
    }
    if (c == '[' || c == ']' || c == '`') continue;
    if (c == '!' && next_is && text[i + 1] == '[') continue;
    out += c;
  }
  return out;
}

// Only the ends are trimmed, so "**bold**" becomes "bold" but "snake_case" keeps its underscore. A
// word made of marks alone comes back empty.
std::string_view trim_emphasis(std::string_view word) {
  constexpr std::string_view kMarks = "*_~";
  std::size_t start = word.find_first_not_of(kMarks);
  if (start == std::string_view::npos) return {};
  return word.substr(start, word.find_last_not_of(kMarks) - start + 1);
}

// A letter or a digit in Unicode's sense: the Alphabetic property or a numeric category.
bool is_alphanumeric(char32_t scalar) {
  const auto c = static_cast<UChar32>(scalar);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool has_alphanumeric(std::string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    const text::DecodedScalar step = text::decode_scalar(word, i);
    if (step.valid && is_alphanumeric(step.scalar)) return true;
    i += step.length;
  }
  return false;
}

}  // namespace

std::string branch_of_name(std::string_view parent_name) {
  return fmt::format("Branch of {}", parent_name);
}

std::string branch_name(std::string_view block_md, std::string_view parent_name) {
  const std::string joined = join_lines_without_fences(block_md);
  // Prefixes must go first: a task box is recognised by its brackets, which the punctuation step
  // removes, and "[x] Ship" would otherwise become "x Ship".
  const std::string plain = strip_link_and_code_punctuation(strip_line_prefixes(joined));
  std::vector<std::string_view> words;
  bool any_alphanumeric = false;
  for (std::string_view word : text::split_words(plain)) {
    word = trim_emphasis(word);
    if (word.empty()) continue;
    any_alphanumeric = any_alphanumeric || has_alphanumeric(word);
    words.push_back(word);
  }
  if (!any_alphanumeric) return branch_of_name(parent_name);
  // Exactly six words are the whole text and get no ellipsis; with seven, the first six are kept
  // and "…" follows directly.
  if (words.size() <= kBranchNameWords) return fmt::format("{}", fmt::join(words, " "));
  words.resize(kBranchNameWords);
  return fmt::format("{}{}", fmt::join(words, " "), kEllipsis);
}

}  // namespace ramifex::ops

/*
 * Parses numeric character references and replaces those a rule picks. ReferenceRewrite::rewrite
 * finds each "&#", has read_numeric_reference measure it and copies text into the storage only
 * when the rule gives a replacement; result then adds the remaining tail.
 */
#include "core/attachments/char_references.hpp"

#include <algorithm>

namespace ramifex::attachments {

namespace {

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

NumericReference read_numeric_reference(std::string_view text, std::size_t at) {
  NumericReference reference;
  std::size_t end = at + 2;
  if (end < text.size() && (text[end] == 'x' || text[end] == 'X')) reference.hex_marker = text[end++];
  const bool hex = reference.hex_marker != 0;
  const std::size_t digits = end;
  for (int d; end < text.size() && (d = digit_value(text[end], hex)) >= 0; ++end) {
    // Capping at every step keeps the product within 32 bits however many digits follow: at most
    // 0x110000 * 16 + 15. For "&#x41;" the value goes 4, then 4 * 16 + 1 = 65.
    reference.value =
        std::min(reference.value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d), kPastLastCodePoint);
  }
  reference.has_digits = end > digits;
  reference.terminated = reference.has_digits && end < text.size() && text[end] == ';';
  reference.end = reference.terminated ? end + 1 : end;
  return reference;
}

void ReferenceRewrite::rewrite(std::size_t begin, std::size_t end, ReferenceRule rule) {
  // Cutting the text at the end keeps a reference from taking digits beyond the region, while
  // positions still match those in text_.
  const std::string_view region = text_.substr(0, end);
  for (std::size_t at = region.find("&#", begin); at != std::string_view::npos; at = region.find("&#", at)) {
    const NumericReference reference = read_numeric_reference(region, at);
    const std::optional<std::string_view> replacement =
        reference.has_digits ? rule(reference) : std::nullopt;
    if (replacement) {
      storage_.append(text_.substr(copied_, at - copied_));
      storage_.append(*replacement);
      copied_ = reference.end;
      rewritten_ = true;
    }
    // Always at least two past the old position, so the search advances even when no digits follow
    // "&#".
    at = reference.end;
  }
}

std::string_view ReferenceRewrite::result() {
  if (!rewritten_) return text_;
  storage_.append(text_.substr(copied_));
  // Lets a second call append nothing more.
  copied_ = text_.size();
  return storage_;
}

}  // namespace ramifex::attachments

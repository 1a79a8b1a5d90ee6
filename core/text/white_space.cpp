#include "core/text/white_space.hpp"

#include "core/text/utf8.hpp"

namespace ramifex::text {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

// The length of the white-space scalar at `offset`, or 0 when none starts there.
std::size_t white_space_at(std::string_view text, std::size_t offset) {
  const DecodedScalar step = decode_scalar(text, offset);
  return step.valid && is_white_space(step.scalar) ? step.length : 0;
}

}  // namespace

std::string_view trim_start(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t length = white_space_at(text, start);
    if (length == 0) break;
    start += length;
  }
  return text.substr(start);
}

std::string_view trim_end(std::string_view text) {
  // Scans backward, so the cost is the white space removed, not the whole text.
  std::size_t end = text.size();
  while (end > 0) {
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      if (!is_white_space(last)) break;
      --end;
      continue;
    }
    // The last scalar's lead byte lies at most three bytes back. A lead byte always starts
    // a new scalar in a forward scan too, so a trailing ill-formed byte is never taken for
    // part of a space.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const DecodedScalar step = decode_scalar(text.substr(0, end), start);
    if (!step.valid || start + step.length != end || !is_white_space(step.scalar)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t space = white_space_at(text, i);
    if (space == 0) {
      i += decode_scalar(text, i).length;
      continue;
    }
    if (i > word_start) words.push_back(text.substr(word_start, i - word_start));
    i += space;
    word_start = i;
  }
  if (i > word_start) words.push_back(text.substr(word_start, i - word_start));
  return words;
}

}  // namespace ramifex::text

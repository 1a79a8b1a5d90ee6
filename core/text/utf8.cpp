/*
 * Reads and writes UTF-8 by hand, with decode_scalar as the single judge of what is well formed.
 * Validation, lossy decoding, counting and cutting walk forward by the length it reports, which is
 * at least 1 even for a bad byte, so their loops end and they agree on where each scalar begins.
 * append_utf8 goes the other way, and end_of_plain_run looks at raw bytes without decoding. The
 * cutting functions return views into the caller's bytes, which must outlive them.
 */
#include "core/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace ramifex::text {

namespace {

// What a lead byte settles: the sequence length, the range allowed for the second byte, and the
// lead's payload bits, which seed the scalar.
struct LeadRule {
  std::size_t length;  // bytes of the whole sequence
  unsigned char second_low;
  unsigned char second_high;  // the second byte's range; later ones are 80..BF
  char32_t bits;
};

// The well-formed sequences by lead byte; length 0 for a byte that never starts one.
LeadRule lead_rule(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0, lead};
  // 80..BF only continue a sequence, and C0 or C1 could only spell values below 0x80 in two bytes,
  // an overlong form.
  if (lead < 0xC2) return {0, 0, 0, 0};
  if (lead < 0xE0) return {2, 0x80, 0xBF, static_cast<char32_t>(lead & 0x1F)};
  // Must precede the general three-byte case: E0 A0 80 is U+0800, and a smaller second byte would
  // be overlong.
  if (lead == 0xE0) return {3, 0xA0, 0xBF, 0};
  // ED 9F BF is U+D7FF, so stopping at 9F keeps out the surrogates.
  if (lead == 0xED) return {3, 0x80, 0x9F, 0x0D};
  if (lead < 0xF0) return {3, 0x80, 0xBF, static_cast<char32_t>(lead & 0x0F)};
  // F0 90 80 80 is U+10000, the first scalar that needs four bytes.
  if (lead == 0xF0) return {4, 0x90, 0xBF, 0};
  if (lead < 0xF4) return {4, 0x80, 0xBF, static_cast<char32_t>(lead & 0x07)};
  // F4 8F BF BF is U+10FFFF, the last scalar.
  if (lead == 0xF4) return {4, 0x80, 0x8F, 4};
  return {0, 0, 0, 0};
}

}  // namespace

// The offset must be below bytes.size(), as the lead is read unchecked. E2 82 AC starts with bits
// 2, becomes 0x82 after the second byte and 0x20AC after the third.
DecodedScalar decode_scalar(std::string_view bytes, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(bytes[offset]);
  const LeadRule rule = lead_rule(lead);
  if (rule.length == 0) return {};
  char32_t scalar = rule.bits;
  for (std::size_t i = 1; i < rule.length; ++i) {
    if (offset + i >= bytes.size()) return {REPLACEMENT_CHARACTER, i, false};
    const auto byte = static_cast<unsigned char>(bytes[offset + i]);
    const unsigned char low = i == 1 ? rule.second_low : 0x80;
    const unsigned char high = i == 1 ? rule.second_high : 0xBF;
    // The offending byte is left out of the length, so the next step reads it as a possible lead:
    // E2 82 41 gives one failure of length 2, then "A".
    if (byte < low || byte > high) return {REPLACEMENT_CHARACTER, i, false};
    scalar = (scalar << 6) | (byte & 0x3F);
  }
  return {scalar, rule.length, true};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Eight ASCII bytes at a time: most text is mostly ASCII.
    std::uint64_t word = 0;
    if (i + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const DecodedScalar step = decode_scalar(bytes, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::size_t end_of_plain_run(std::string_view text, std::size_t from, char first, char second) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // The high bit of a byte of the result is set for a byte below `limit` (at most 0x80), and
  // only then in some byte of the word: exact for the word, though not always for the byte.
  const auto below = [](std::uint64_t word, unsigned char limit) { return (word - kOnes * limit) & ~word & kHigh; };
  // XOR with the repeated character turns a matching byte into zero, which below(..., 1) then
  // detects.
  const std::uint64_t firsts = kOnes * static_cast<unsigned char>(first);
  const std::uint64_t seconds = kOnes * static_cast<unsigned char>(second);
  const auto special = [&](unsigned char byte) {
    return byte < 0x20 || byte >= 0x80 || byte == static_cast<unsigned char>(first) ||
           byte == static_cast<unsigned char>(second);
  };
  std::size_t at = from;
  // Whole words up to the first that holds a special byte, then byte by byte to that byte.
  for (std::uint64_t word = 0; at + sizeof word <= text.size(); at += sizeof word) {
    std::memcpy(&word, text.data() + at, sizeof word);
    if (((word & kHigh) | below(word, 0x20) | below(word ^ firsts, 1) | below(word ^ seconds, 1)) != 0) break;
  }
  // Rechecks the word that stopped the loop, since a borrow can also flag the byte above a real
  // match, and covers a tail shorter than eight bytes.
  for (; at < text.size(); ++at) {
    if (special(static_cast<unsigned char>(text[at]))) return at;
  }
  return text.size();
}

void append_utf8(std::string& out, char32_t scalar) {
  // Replaced before the width is chosen, so the output is well formed for any input.
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = REPLACEMENT_CHARACTER;
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const DecodedScalar step = decode_scalar(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      // U+FFFD takes three bytes, so a lone bad byte grows the text and the result can exceed the
      // reserved size.
      append_utf8(out, REPLACEMENT_CHARACTER);
    }
    i += step.length;
  }
  return out;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) i += decode_scalar(text, i).length;
  return count;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const DecodedScalar step = decode_scalar(text, i);
    units += step.valid && step.scalar > 0xFFFF ? 2 : 1;
    i += step.length;
  }
  return units;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
    end += decode_scalar(text, end).length;
  }
  return text.substr(0, end);
}

// Counts forward and then skips total - count scalars, because ill-formed subparts are defined
// from the front. With 5 scalars and a count of 2 it skips 3. The early return also keeps that
// unsigned subtraction from wrapping.
std::string_view last_scalars(std::string_view text, std::size_t count) {
  const std::size_t total = count_scalars(text);
  if (total <= count) return text;
  std::size_t start = 0;
  for (std::size_t skipped = 0; skipped < total - count; ++skipped) {
    start += decode_scalar(text, start).length;
  }
  return text.substr(start);
}

}  // namespace ramifex::text

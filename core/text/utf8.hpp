#pragma once
// UTF-8 as the rest of the system needs it: lossy decoding of outside bytes, and counting and
// cutting text by Unicode scalar values (never inside one) or by UTF-16 code units.
#include <cstddef>
#include <string>
#include <string_view>

namespace ramifex::text {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// One step of decoding at a byte offset. A well-formed sequence gives its scalar and length;
// anything else gives `valid` false and the length of the maximal subpart to replace (at
// least 1), so each maximal ill-formed subpart becomes exactly one U+FFFD.
struct DecodedScalar {
  char32_t scalar = REPLACEMENT_CHARACTER;
  std::size_t length = 1;
  bool valid = false;
};
DecodedScalar decode_scalar(std::string_view bytes, std::size_t offset);

bool is_valid_utf8(std::string_view bytes);

// The offset of the first byte at or after `from` that is a control character (below 0x20),
// not ASCII, or `first` or `second`; the text's size when there is none. Writers of quoted
// texts copy the runs in between whole: this finds their ends eight bytes at a time.
std::size_t end_of_plain_run(std::string_view text, std::size_t from, char first, char second);

// The bytes as UTF-8 text, each maximal ill-formed subpart replaced by one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a scalar value (a surrogate or a value above U+10FFFF appends U+FFFD).
void append_utf8(std::string& out, char32_t scalar);

// The number of scalar values; on ill-formed input each maximal subpart counts as one, as it
// would after lossy decoding.
std::size_t count_scalars(std::string_view text);

// The length in UTF-16 code units (scalars above U+FFFF count two).
std::size_t utf16_length(std::string_view text);

// The first / last `count` scalar values of the text (all of it when shorter).
std::string_view first_scalars(std::string_view text, std::size_t count);
std::string_view last_scalars(std::string_view text, std::size_t count);

}  // namespace ramifex::text

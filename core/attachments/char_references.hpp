#pragma once
// Numeric character references ("&#65;", "&#x41;") read with arithmetic that cannot overflow,
// and the rewriting of chosen ones before a document's parser sees them, for the readers whose
// parsers mishandle or refuse some references.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ramifex::attachments {

// One past the last Unicode code point.
inline constexpr std::uint32_t kPastLastCodePoint = 0x110000;

struct NumericReference {
  std::size_t end = 0;        // past the digits, and past the ";" when there is one
  std::uint32_t value = 0;    // kPastLastCodePoint for any value at or above it
  char hex_marker = 0;        // 'x' or 'X' for a hexadecimal reference
  bool has_digits = false;
  bool terminated = false;    // ends with ";"
};

// The reference whose "&#" starts at `at`; its digits end where the text does.
NumericReference read_numeric_reference(std::string_view text, std::size_t at);

// The text replacing a reference, or none to keep it as written.
using ReferenceRule = std::optional<std::string_view> (*)(const NumericReference&);

// A text with some of its references replaced, copied into `storage` only once one is.
class ReferenceRewrite {
 public:
  ReferenceRewrite(std::string_view text, std::string& storage) : text_(text), storage_(storage) {}

  // Applies `rule` to each reference within [begin, end); regions come in the text's order.
  void rewrite(std::size_t begin, std::size_t end, ReferenceRule rule);

  // The text with the replacements: the text itself when there were none, otherwise `storage`.
  std::string_view result();

 private:
  std::string_view text_;
  std::string& storage_;
  std::size_t copied_ = 0;  // how much of the text `storage_` has taken up
  bool rewritten_ = false;
};

}  // namespace ramifex::attachments

/*
 * Refuses a header value at its first unsendable byte; an empty value passes.
 */
#include "core/providers/header_value.hpp"

#include <algorithm>

namespace ramifex::providers {

bool is_sendable_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    // As a signed char, a byte from 0x80 up would be negative and wrongly count as below 0x20.
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

}  // namespace ramifex::providers

#pragma once
// Long and deeply nested inputs for tests of limits, written as a piece and a count.
#include <cstddef>
#include <string>
#include <string_view>

namespace ramifex::testing {

inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace ramifex::testing

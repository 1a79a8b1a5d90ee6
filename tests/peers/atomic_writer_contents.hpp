#pragma once
// The contents the atomic_writer peer cycles through, shared with the test that reads them.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ramifex::testing {

inline constexpr std::array<std::size_t, 4> WRITER_SIZES = {1, 4096, 65537, 300000};
inline constexpr std::string_view WRITER_FILL = "wxyz";

inline std::string writer_content(std::size_t round) {
  const std::size_t i = round % WRITER_SIZES.size();
  return std::string(WRITER_SIZES[i], WRITER_FILL[i]);
}

// True when `bytes` is exactly one of the contents, never a torn or empty one.
inline bool is_writer_content(std::string_view bytes) {
  for (std::size_t i = 0; i < WRITER_SIZES.size(); ++i) {
    if (bytes == writer_content(i)) return true;
  }
  return false;
}

}  // namespace ramifex::testing

#pragma once
// The addressable unit of a message: a passage of its markdown with its own identifier and
// the number of enclosing list items that are blocks of their own.
#include <cstdint>
#include <string>

namespace ramifex::model {

struct Block {
  std::string id;  // prefix b
  std::string md;
  std::uint8_t depth = 0;

  bool operator==(const Block&) const = default;
};

}  // namespace ramifex::model

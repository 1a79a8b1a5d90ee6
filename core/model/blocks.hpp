#pragma once
// Splitting a message's markdown into blocks: top-level blocks, and list items (each
// without the lists nested directly in it) at the depth of their nesting.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/block.hpp"

namespace ramifex::model {

struct Segment {
  std::string md;
  std::uint8_t depth = 0;
  bool operator==(const Segment&) const = default;
};

// The segments of `text` in the order of their position; never fails, and an empty or
// blank text gives none.
std::vector<Segment> segment_markdown(std::string_view text);

// One block per segment, each with a fresh block identifier.
std::vector<Block> split_into_blocks(std::string_view text);

}  // namespace ramifex::model

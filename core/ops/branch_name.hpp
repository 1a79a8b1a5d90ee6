#pragma once
// The name a branch gets from the block it grew from: the block's first words with the
// markdown around them (fences, line prefixes, link and code punctuation, emphasis) removed.
#include <string>
#include <string_view>

namespace ramifex::ops {

inline constexpr std::size_t kBranchNameWords = 6;

// "Branch of {}" with the parent thread's name.
std::string branch_of_name(std::string_view parent_name);

// The first six words of the block's text, with "…" when there were more; "Branch of {}"
// when no word holds a letter or a digit.
std::string branch_name(std::string_view block_md, std::string_view parent_name);

}  // namespace ramifex::ops

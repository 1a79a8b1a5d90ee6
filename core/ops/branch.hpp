#pragma once
// What a new branch needs that its parent anchor alone cannot give: its name, and the notes on
// inherited blocks that the model had not yet heard of at the branch point.
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "core/model/anchor.hpp"
#include "core/model/core_error.hpp"
#include "core/model/thread.hpp"

namespace ramifex::ops {

struct BranchStart {
  std::string name;
  std::vector<model::Note> inherited;
  bool operator==(const BranchStart&) const = default;
};

// The name and inherited notes of a branch from the anchored block, or the lookup's error
// ("No such thread: {}", "No such block {} in thread {}"). Changes nothing.
std::expected<BranchStart, model::CoreError> branch_from_block(
    const std::map<std::string, model::Thread>& threads, const model::Anchor& anchor);

}  // namespace ramifex::ops

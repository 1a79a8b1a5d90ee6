#pragma once
// What merging a block's conversation into another thread carries over: the part of the
// source's context up to the block that the target does not hold yet, as turns, and where in
// the target it stands.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/context/context_item.hpp"
#include "core/model/canvas.hpp"
#include "core/model/turn.hpp"

namespace ramifex::ops {

inline constexpr std::string_view kNothingToMerge = "Nothing to merge: the target already has this context.";

// The target's last message, or the one before it when the last is the user's (its reply is
// still to come); none when that leaves no message.
std::optional<std::string> merge_after_message(const model::Thread& target);

// How many leading items both contexts share. A document the target holds only up to an
// earlier block is not shared yet, and a message is shared whole or not at all, so the slice
// after the run always starts at the beginning of a message.
std::size_t shared_run(std::span<const context::ContextItem> source, std::span<const context::ContextItem> target);

// The source thread's context cut at the block, less what the target already holds, rendered
// as turns; empty when the target holds it all. The anchor must name an existing block.
std::vector<model::Turn> merge_slice(const model::Canvas& canvas, const model::Anchor& source,
                                     std::string_view target_thread_id);

}  // namespace ramifex::ops

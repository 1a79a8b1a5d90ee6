#pragma once
// A thread's context as a flat list of items: what it inherits from the threads it was
// branched from (each cut at its branch block), the slices merged into it, and its own
// messages with their attached items and delivered notes.
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/context/context_item.hpp"
#include "core/model/canvas.hpp"

namespace ramifex::context {

// A thread and at most this many ancestors contribute; the walk stops there silently.
inline constexpr std::size_t kMaxAncestorDepth = 1000;

// The context of the thread, or nothing for an unknown thread. `depth` is how many
// ancestors below this one the walk started: callers pass 0.
std::vector<ContextItem> collect_inherited_context(const model::Canvas& canvas,
                                                   std::string_view thread_id,
                                                   std::size_t depth = 0);

// The items up to and including the first that holds the block (a document item keeps its
// blocks up to that one), or nothing when none holds it.
std::vector<ContextItem> cut_at_block(std::vector<ContextItem> items, std::string_view block_id);

// Appends the thread's own items: merges placed before its first message, then per message
// its attached items, its delivered notes, its blocks (or the document) and the merges
// placed after it.
void append_own_context(const model::Thread& thread, std::vector<ContextItem>& items);

}  // namespace ramifex::context

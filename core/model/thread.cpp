/*
 * Resolves an anchor to a block's place within a canvas's threads, and supplies the role words and
 * the missing-thread text that the lookup also uses.
 */
#include "core/model/thread.hpp"

#include <fmt/format.h>

namespace ramifex::model {

std::string_view message_role_word(MessageRole role) {
  switch (role) {
    case MessageRole::User: return "user";
    case MessageRole::Assistant: return "assistant";
    case MessageRole::Document: return "document";
  }
  return "user";
}

// The thread is found by map key, its blocks by a linear scan in message order. The result points
// into threads, so it must not outlive that map entry, and its indexes go stale once messages or
// blocks are inserted or removed.
std::expected<BlockLocation, CoreError> find_block(const ThreadMap& threads,
                                                   const Anchor& anchor) {
  const auto found = threads.find(anchor.thread_id);
  if (found == threads.end()) {
    return std::unexpected(CoreError::message(no_such_thread_message(anchor.thread_id)));
  }
  const Thread& thread = found->second;
  for (std::size_t m = 0; m < thread.messages.size(); ++m) {
    const auto& blocks = thread.messages[m].blocks;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if (blocks[b].id == anchor.block_id) return BlockLocation{&thread, m, b};
    }
  }
  return std::unexpected(CoreError::message(
      fmt::format("No such block {} in thread {}", anchor.block_id, anchor.thread_id)));
}

std::string no_such_thread_message(std::string_view thread_id) {
  return fmt::format("No such thread: {}", thread_id);
}

}  // namespace ramifex::model

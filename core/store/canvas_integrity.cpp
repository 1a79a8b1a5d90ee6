/*
 * Checks the references between loaded threads and returns a problem for each one that leads
 * nowhere, without changing the canvas. For every thread it first resolves the parent anchor
 * against the whole canvas, then gathers the thread's own block ids and tests its comments and
 * marks against them. It relies on all threads having been loaded already.
 */
#include "core/store/canvas_integrity.hpp"

#include <unordered_set>

#include <fmt/format.h>

namespace ramifex::store {

std::vector<model::Problem> check_canvas_integrity(const model::Canvas& canvas,
                                                   const std::set<std::string>& unloaded) {
  std::vector<model::Problem> problems;
  for (const auto& [id, thread] : canvas.threads) {
    if (thread.parent) {
      const std::string md_file = fmt::format("threads/{}.md", id);
      const model::Anchor& parent = *thread.parent;
      if (canvas.threads.contains(parent.thread_id)) {
        // The parent thread is there, so the block itself is looked up, in the full thread map
        // because it lives outside this thread.
        if (!model::find_block(canvas.threads, parent)) {
          problems.push_back({md_file, fmt::format("parent block {} not found in thread {}",
                                                   parent.block_id, parent.thread_id)});
        }
      } else if (!unloaded.contains(parent.thread_id)) {
        problems.push_back(
            {md_file, fmt::format("parent thread {} does not exist", parent.thread_id)});
      }
    }

    // Holds views into the block ids of the canvas, which stays unchanged while the set is in use.
    // It is rebuilt for each thread: a comment on a block of another thread counts as missing.
    std::unordered_set<std::string_view> blocks;
    for (const model::Message& message : thread.messages) {
      for (const model::Block& block : message.blocks) blocks.insert(block.id);
    }
    const std::string notes_file = fmt::format("threads/{}.json", id);
    for (const model::Comment& comment : thread.notes.comments) {
      if (!blocks.contains(comment.block_id)) {
        problems.push_back({notes_file, fmt::format("comment {} refers to missing block {}",
                                                    comment.id, comment.block_id)});
      }
    }
    for (const model::Mark& mark : thread.notes.marks) {
      if (!blocks.contains(mark.block_id)) {
        problems.push_back(
            {notes_file, fmt::format("mark refers to missing block {}", mark.block_id)});
      }
    }
  }
  return problems;
}

}  // namespace ramifex::store

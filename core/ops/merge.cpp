/*
 * Works out which part of one thread's context another thread lacks. Both contexts are collected
 * as item lists, the source's is cut at the chosen block, and shared_run measures the common
 * start. What follows that start is rendered as turns.
 */
#include "core/ops/merge.hpp"

#include <algorithm>
#include <variant>

#include "core/context/collect.hpp"
#include "core/context/render.hpp"

namespace ramifex::ops {
namespace {

// Whether the target's item holds as much of the source's item as the source does.
bool holds_as_much(const context::ContextItem& source, const context::ContextItem& target) {
  if (!context::context_item_eq(source, target)) return false;
  const auto* source_document = std::get_if<context::DocumentItem>(&source);
  if (source_document == nullptr) return true;
  // A longer copy in the target is enough; only a shorter one ends the run. std::get throws on
  // another kind of item, so this relies on context_item_eq matching only items of the same kind.
  return std::get<context::DocumentItem>(target).blocks.size() >= source_document->blocks.size();
}

// Both items are blocks of one message.
bool same_message(const context::ContextItem& a, const context::ContextItem& b) {
  const auto* first = std::get_if<context::BlockItem>(&a);
  const auto* second = std::get_if<context::BlockItem>(&b);
  return first != nullptr && second != nullptr && first->thread_id == second->thread_id &&
         first->message_id == second->message_id;
}

}  // namespace

std::optional<std::string> merge_after_message(const model::Thread& target) {
  const auto& messages = target.messages;
  if (messages.empty()) return std::nullopt;
  // A last message that is not the user's is itself the place; otherwise the one before it is, if
  // there is one.
  if (messages.back().role != model::MessageRole::User) return messages.back().id;
  if (messages.size() < 2) return std::nullopt;
  return messages[messages.size() - 2].id;
}

// If the source has x and then blocks a, b, c of one message, and the target has x, a, b, the run
// first reaches 3. Since b and c belong together it steps back to 1, and the slice starts at a.
std::size_t shared_run(std::span<const context::ContextItem> source, std::span<const context::ContextItem> target) {
  const std::size_t limit = std::min(source.size(), target.size());
  std::size_t run = 0;
  while (run < limit && holds_as_much(source[run], target[run])) ++run;
  // A run that ends inside a message gives the message back whole.
  if (run > 0 && run < source.size() && same_message(source[run - 1], source[run])) {
    while (run > 0 && same_message(source[run - 1], source[run])) --run;
  }
  // A run that covers the whole source is never stepped back, so the slice is then empty.
  return run;
}

std::vector<model::Turn> merge_slice(const model::Canvas& canvas, const model::Anchor& source,
                                     std::string_view target_thread_id) {
  const auto from = context::cut_at_block(context::collect_inherited_context(canvas, source.thread_id),
                                          source.block_id);
  const auto into = context::collect_inherited_context(canvas, target_thread_id);
  const std::size_t run = shared_run(from, into);
  return context::render_notes_context(std::span(from).subspan(run));
}

}  // namespace ramifex::ops

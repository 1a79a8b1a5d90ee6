#include "core/ops/branch.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/ops/branch_name.hpp"

namespace ramifex::ops {
namespace {

// The position of every message of the thread.
std::unordered_map<std::string_view, std::size_t> message_positions(const model::Thread& thread) {
  std::unordered_map<std::string_view, std::size_t> positions;
  for (std::size_t i = 0; i < thread.messages.size(); ++i) positions.emplace(thread.messages[i].id, i);
  return positions;
}

// A comment the model had not heard of at the branch point: never delivered, delivered with a
// message the thread does not have, or delivered after the anchor's message.
bool pending_at(const model::Comment& comment,
                const std::unordered_map<std::string_view, std::size_t>& positions,
                std::size_t anchor_message) {
  if (!comment.delivered_in) return true;
  auto it = positions.find(*comment.delivered_in);
  return it == positions.end() || it->second > anchor_message;
}

// What the model last heard of each block's mark at the branch point: the kind of the latest
// confirm, reject or withdraw note delivered up to the anchor's message. A block it never
// heard of counts as withdrawn: either way the model knows of no mark.
using HeardMarks = std::unordered_map<std::string_view, model::NoteKind>;

HeardMarks heard_marks(const model::Thread& thread, std::size_t anchor_message) {
  HeardMarks heard;
  for (std::size_t m = 0; m <= anchor_message; ++m) {
    auto it = thread.notes.deliveries.find(thread.messages[m].id);
    if (it == thread.notes.deliveries.end()) continue;
    for (const model::Note& note : it->second) {
      if (note.kind != model::NoteKind::Comment) heard[note.block_id] = note.kind;
    }
  }
  return heard;
}

std::optional<model::MarkState> current_mark(const model::Thread& thread, const std::string& block_id) {
  auto mark = std::ranges::find(thread.notes.marks, block_id, &model::Mark::block_id);
  return mark == thread.notes.marks.end() ? std::nullopt : mark->state;
}

model::NoteKind note_kind(model::MarkState state) {
  return state == model::MarkState::Confirm ? model::NoteKind::Confirm : model::NoteKind::Reject;
}

// The mark note a block carries into the branch, if the model's view of it is out of date.
std::optional<model::NoteKind> pending_mark_change(const model::Thread& thread,
                                                   const HeardMarks& heard_of,
                                                   const std::string& block_id) {
  auto it = heard_of.find(block_id);
  const model::NoteKind heard = it == heard_of.end() ? model::NoteKind::Withdraw : it->second;
  const std::optional<model::MarkState> now = current_mark(thread, block_id);
  const model::NoteKind told = now ? note_kind(*now) : model::NoteKind::Withdraw;
  if (told == heard) return std::nullopt;
  return told;
}

std::vector<model::Note> inherited_notes(const model::Thread& parent, std::size_t anchor_message,
                                         std::size_t anchor_block) {
  const auto positions = message_positions(parent);
  std::unordered_map<std::string_view, std::vector<const model::Comment*>> pending;
  for (const model::Comment& comment : parent.notes.comments) {
    if (pending_at(comment, positions, anchor_message)) pending[comment.block_id].push_back(&comment);
  }
  for (auto& [block_id, comments] : pending) {
    std::ranges::stable_sort(comments, {}, &model::Comment::created_at);
  }
  const HeardMarks heard = heard_marks(parent, anchor_message);
  std::vector<model::Note> notes;
  auto add_block = [&](const model::Block& block) {
    if (auto it = pending.find(block.id); it != pending.end()) {
      for (const model::Comment* comment : it->second) {
        notes.push_back(model::Note{model::NoteKind::Comment, block.id, block.md, comment->text});
      }
    }
    if (auto kind = pending_mark_change(parent, heard, block.id)) {
      notes.push_back(model::Note{*kind, block.id, block.md, std::nullopt});
    }
  };
  for (std::size_t m = 0; m <= anchor_message; ++m) {
    const auto& blocks = parent.messages[m].blocks;
    const std::size_t end = m == anchor_message ? anchor_block + 1 : blocks.size();
    for (std::size_t b = 0; b < end; ++b) add_block(blocks[b]);
  }
  return notes;
}

}  // namespace

std::expected<BranchStart, model::CoreError> branch_from_block(
    const std::map<std::string, model::Thread>& threads, const model::Anchor& anchor) {
  auto found = model::find_block(threads, anchor);
  if (!found) return std::unexpected(found.error());
  const model::Thread& parent = *found->thread;
  const model::Block& block = parent.messages[found->message].blocks[found->block];
  return BranchStart{branch_name(block.md, parent.name),
                     inherited_notes(parent, found->message, found->block)};
}

}  // namespace ramifex::ops

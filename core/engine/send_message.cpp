/*
 * Takes one user message from the busy check to the start of its reply. send_message acquires the
 * thread's busy mark first, has store_message change and save the thread under the canvas mutex,
 * and then either passes the mark on to spawn_turn or, when storing failed, releases its guard.
 * The notes that go with the message are collected by pending_notes before mark_delivered changes
 * the very fields pending_notes reads, so that order has to stay.
 */
#include "core/engine/send_message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "core/engine/busy.hpp"
#include "core/engine/turn_task.hpp"
#include "core/model/blocks.hpp"
#include "core/model/ids.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::engine {
namespace {

// A mark without a state still yields a note: one delivered as Confirm and then taken back is told
// as Withdraw.
model::NoteKind mark_note_kind(const std::optional<model::MarkState>& state) {
  if (!state) return model::NoteKind::Withdraw;
  return *state == model::MarkState::Confirm ? model::NoteKind::Confirm : model::NoteKind::Reject;
}

bool import_targets(const ImportMap& imports, std::string_view thread_id) {
  return std::ranges::any_of(imports, [&](const auto& entry) { return entry.second.thread_id == thread_id; });
}

// What sending does to the notes: comments count as delivered with the message, marks as
// told, and marks the user took back are gone.
void mark_delivered(model::ThreadNotes& notes, const std::string& message_id) {
  for (model::Comment& comment : notes.comments) {
    // A comment that already went out keeps the id of the message that carried it.
    if (!comment.delivered_in) comment.delivered_in = message_id;
  }
  for (model::Mark& mark : notes.marks) mark.delivered = mark.state;
  // Withdrawn marks can be dropped only now, because pending_notes needed them to produce their
  // Withdraw notes.
  std::erase_if(notes.marks, [](const model::Mark& mark) { return !mark.state; });
}

std::vector<model::Block> message_blocks(std::string_view text) {
  std::vector<model::Block> blocks = model::split_into_blocks(text);
  // Gives the message at least one block even when the splitter finds none. store_message has
  // refused blank text before it gets here.
  if (blocks.empty()) {
    blocks.push_back(model::Block{model::new_id(model::BLOCK_PREFIX), std::string(text::trim(text)), 0});
  }
  return blocks;
}

// Everything sending does under the canvas mutex; the message id, or the failure.
std::expected<std::string, model::CoreError> store_message(const Engine& engine, model::Canvas& canvas,
                                                           std::string_view thread_id, std::string_view text) {
  // The import map stays locked only while this condition is evaluated. This check, the blank
  // check and the thread lookup all come before the first change to the thread.
  if (import_targets(*engine.import_map->lock(), thread_id)) {
    return std::unexpected(model::CoreError::message(std::string(kWaitForFiles)));
  }
  if (text::is_blank(text)) return std::unexpected(model::CoreError::message(std::string(kEmptyMessage)));
  auto found = canvas.threads.find(std::string(thread_id));
  if (found == canvas.threads.end()) {
    return std::unexpected(model::CoreError::message(fmt::format("No such thread: {}", thread_id)));
  }
  model::Thread& thread = found->second;
  model::ThreadNotes& notes = thread.notes;
  // Done before the notes are touched, so a failure here returns with the staged items still in
  // place.
  if (!notes.staged.empty()) {
    if (auto raised = store::raise_to_format_2(canvas); !raised) return std::unexpected(raised.error());
  }
  // Emptying the inherited notes as they are taken keeps the next message from carrying them
  // again.
  std::vector<model::Note> delivered = std::exchange(notes.inherited, {});
  // Has to run before mark_delivered, after which no comment or mark counts as pending and the
  // list would be empty.
  std::ranges::move(pending_notes(thread), std::back_inserter(delivered));
  std::string message_id = model::new_id(model::MESSAGE_PREFIX);
  // A message without staged items gets no entry in the map, and the same holds for deliveries
  // below.
  if (!notes.staged.empty()) notes.attached[message_id] = std::exchange(notes.staged, {});
  mark_delivered(notes, message_id);
  if (!delivered.empty()) notes.deliveries[message_id] = std::move(delivered);
  thread.messages.push_back(
      model::Message{message_id, model::MessageRole::User, text::Instant::now(), message_blocks(text)});
  if (auto saved = store::save_thread(canvas, thread.id); !saved) return std::unexpected(saved.error());
  return message_id;
}

}  // namespace

std::vector<model::Note> pending_notes(const model::Thread& thread) {
  // Keys and pointers refer into `thread` without copying, so they hold only while the thread
  // stays unchanged, as it does throughout this function.
  std::unordered_map<std::string_view, std::vector<const model::Comment*>> comments;
  for (const model::Comment& comment : thread.notes.comments) {
    if (!comment.delivered_in) comments[comment.block_id].push_back(&comment);
  }
  // The sort is stable, so comments with equal times keep their stored order.
  for (auto& [block_id, list] : comments) std::ranges::stable_sort(list, {}, &model::Comment::created_at);
  std::unordered_map<std::string_view, std::vector<const model::Mark*>> marks;
  for (const model::Mark& mark : thread.notes.marks) {
    // Compares with what was last told: Confirm changed to Reject gives one Reject note, while a
    // mark set and taken back between two messages has both sides empty and gives none.
    if (mark.state != mark.delivered) marks[mark.block_id].push_back(&mark);
  }
  std::vector<model::Note> notes;
  // Walking the messages, not the maps, sets the order of the notes, since an unordered map has
  // none. A note whose block is in no message is left out.
  for (const model::Message& message : thread.messages) {
    for (const model::Block& block : message.blocks) {
      if (auto it = comments.find(block.id); it != comments.end()) {
        for (const model::Comment* comment : it->second) {
          notes.push_back(model::Note{model::NoteKind::Comment, block.id, block.md, comment->text});
        }
      }
      if (auto it = marks.find(block.id); it != marks.end()) {
        for (const model::Mark* mark : it->second) {
          notes.push_back(model::Note{mark_note_kind(mark->state), block.id, block.md, std::nullopt});
        }
      }
    }
  }
  return notes;
}

std::expected<std::string, model::CoreError> send_message(const Engine& engine, std::string_view thread_id,
                                                          std::string_view text,
                                                          std::shared_ptr<EventSink> sink) {
  auto mark = acquire_busy_guard(engine, thread_id);
  if (!mark) return std::unexpected(mark.error());
  std::expected<std::string, model::CoreError> stored;
  {
    // The braces end the canvas lock before the guard is released or the reply is spawned. The
    // sink is told inside them, so it sees the canvas just as it was stored.
    auto canvas = engine.canvas->lock();
    stored = store_message(engine, *canvas, thread_id, text);
    if (stored) sink->canvas_changed(*canvas);
  }
  if (!stored) {
    release_busy_guard(std::move(mark->guard));
    return stored;
  }
  // The mark moves into the reply with its guard, so the thread is not released here on success.
  // The sink can be moved because its last use in this function is above.
  spawn_turn(engine, std::move(*mark), std::move(sink));
  return stored;
}

}  // namespace ramifex::engine

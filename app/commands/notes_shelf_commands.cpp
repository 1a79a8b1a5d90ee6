/*
 * Carries out edits to a thread's comments and marks and to the canvas's shelf, with one command
 * body per edit. A body reads its arguments and hands change_and_answer_snapshot a function that
 * looks up the target, changes the canvas in memory and then saves the part it touched: the thread
 * for comments and marks, the shelf for its entries. A missing target or an empty text returns an
 * error before anything is changed. Taking a file entry off the shelf goes further and may also
 * drop the attachment, its folder and its place in the index.
 */
#include "app/commands/notes_shelf_commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/commands/canvas_change.hpp"
#include "core/engine/attachment_removal.hpp"
#include "core/model/ids.hpp"
#include "core/ops/attachment_use.hpp"
#include "core/store/attachments_index.hpp"
#include "core/store/shelf_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::app::commands {

namespace {

void comment_add(CommandCall& call) {
  const auto& anchor = call.args.get<model::Anchor>("anchor");
  const auto& text = call.args.get<std::string>("text");
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    const std::string_view trimmed = text::trim(text);
    // Trimming comes first, so a text of nothing but white space counts as empty, and " ok " is
    // stored as "ok".
    if (trimmed.empty()) return refuse(std::string(kEmptyComment));
    // Has to succeed before the at() below, which throws for a thread id that isn't in the map.
    if (auto found = model::find_block(canvas.threads, anchor); !found) return std::unexpected(found.error());
    canvas.threads.at(anchor.thread_id)
        .notes.comments.push_back(model::Comment{model::new_id(model::COMMENT_PREFIX), anchor.block_id,
                                                 std::string(trimmed), text::Instant::now(), std::nullopt});
    return written(store::save_thread(canvas, anchor.thread_id));
  });
}

void comment_delete(CommandCall& call) {
  const auto& thread_id = call.args.get<std::string>("threadId");
  const auto& comment_id = call.args.get<std::string>("commentId");
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    auto thread = canvas.threads.find(thread_id);
    if (thread == canvas.threads.end()) return no_such_thread(thread_id);
    auto& comments = thread->second.notes.comments;
    auto comment = std::ranges::find(comments, comment_id, &model::Comment::id);
    if (comment == comments.end()) return refuse(no_such_comment_message(comment_id));
    comments.erase(comment);
    return written(store::save_thread(canvas, thread_id));
  });
}

// A mark the model never heard of goes without a trace; one it knows of stays, cleared, so
// that its withdrawal travels with the next message.
void toggle_mark(std::vector<model::Mark>& marks, const std::string& block_id, model::MarkState kind) {
  // On an unmarked block the first toggle adds a mark. A second of the same kind erases it, or
  // only empties its state once delivered is set. An emptied state differs from every kind, so the
  // next toggle takes the middle branch and sets it again. Switching to another kind changes the
  // state in place and leaves delivered alone.
  auto mark = std::ranges::find(marks, block_id, &model::Mark::block_id);
  if (mark == marks.end()) {
    marks.push_back(model::Mark{block_id, kind, std::nullopt});
  } else if (mark->state != kind) {
    mark->state = kind;
  } else if (mark->delivered) {
    mark->state.reset();
  } else {
    marks.erase(mark);
  }
}

void mark_toggle(CommandCall& call) {
  const auto& anchor = call.args.get<model::Anchor>("anchor");
  const auto kind = call.args.get<model::MarkState>("kind");
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    if (auto found = model::find_block(canvas.threads, anchor); !found) return std::unexpected(found.error());
    toggle_mark(canvas.threads.at(anchor.thread_id).notes.marks, anchor.block_id, kind);
    return written(store::save_thread(canvas, anchor.thread_id));
  });
}

void shelf_extract(CommandCall& call) {
  const auto& anchor = call.args.get<model::Anchor>("anchor");
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    auto found = model::find_block(canvas.threads, anchor);
    if (!found) return std::unexpected(found.error());
    // The text is copied, so the shelf entry keeps what the block said at this moment; the anchor
    // records where it came from.
    std::string md = found->thread->messages[found->message].blocks[found->block].md;
    canvas.shelf.push_back(model::ShelfItem{model::new_id(model::SHELF_ITEM_PREFIX), model::ShelfKind::Block, anchor,
                                            std::nullopt, std::move(md), text::Instant::now()});
    return written(store::save_shelf(canvas));
  });
}

void shelf_remove(CommandCall& call) {
  const auto& item_id = call.args.get<std::string>("id");
  change_and_answer_snapshot(call, [&](engine::Engine& engine, model::Canvas& canvas) -> ChangeResult {
    auto item = std::ranges::find(canvas.shelf, item_id, &model::ShelfItem::id);
    if (item == canvas.shelf.end()) return refuse(no_such_shelf_item_message(item_id));
    // Moved out before the erase, which invalidates the iterator, because the kind and the file id
    // are still needed below.
    const model::ShelfItem removed = std::move(*item);
    canvas.shelf.erase(item);
    if (auto saved = store::save_shelf(canvas); !saved) return std::unexpected(saved.error());
    // Only an entry of kind File with a file id has an attachment to clear up; for the others the
    // command ends here with the plain view.
    if (removed.kind != model::ShelfKind::File || !removed.file) return ViewAnswer{};
    const std::string& id = *removed.file;
    // The entry is already off the shelf here, so it can't count as a use of its own file.
    if (ops::attachment_in_use(canvas, id)) return ViewAnswer{};
    std::erase_if(canvas.attachments, [&](const model::AttachmentMeta& meta) { return meta.id == id; });
    if (auto deleted = engine::remove_attachment_folder(*engine.import_map, canvas.path, id); !deleted) {
      return std::unexpected(deleted.error());
    }
    return written(store::save_attachments_index(canvas));
  });
}

}  // namespace

std::string no_such_comment_message(std::string_view comment_id) {
  return fmt::format("No such comment: {}", comment_id);
}

std::string no_such_shelf_item_message(std::string_view item_id) {
  return fmt::format("No such shelf item: {}", item_id);
}

void register_notes_shelf_commands(CommandBodies& bodies) {
  bodies.emplace("comment_add", comment_add);
  bodies.emplace("comment_delete", comment_delete);
  bodies.emplace("mark_toggle", mark_toggle);
  bodies.emplace("shelf_extract", shelf_extract);
  bodies.emplace("shelf_remove", shelf_remove);
}

}  // namespace ramifex::app::commands

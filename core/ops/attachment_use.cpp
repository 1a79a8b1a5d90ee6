/*
 * Looks for an attachment id through a whole canvas and stops at the first use found. The shelf is
 * checked first, then the notes of each thread: staged files, files sent with messages, document
 * messages and merged slices. The first three compare ids directly, while a slice has to be
 * searched for references turn by turn.
 */
#include "core/ops/attachment_use.hpp"

#include <algorithm>

#include "core/context/document_refs.hpp"

namespace ramifex::ops {
namespace {

bool is_file(const model::Attached& attached, std::string_view id) {
  const auto* file = std::get_if<model::Attached::File>(&attached.value);
  return file != nullptr && file->id == id;
}

bool any_file(const std::vector<model::Attached>& list, std::string_view id) {
  return std::ranges::any_of(list, [&](const model::Attached& attached) { return is_file(attached, id); });
}

// A slice holds turns rather than attachments, so the ids come from collect_document_refs, run on
// each turn until one matches.
bool slice_refers(const model::MergeItem& merge, std::string_view id) {
  return std::ranges::any_of(merge.slice, [&](const model::Turn& turn) {
    return std::ranges::any_of(context::collect_document_refs(turn),
                               [&](const context::DocumentRef& ref) { return ref.id == id; });
  });
}

bool thread_uses(const model::ThreadNotes& notes, std::string_view id) {
  if (any_file(notes.staged, id)) return true;
  for (const auto& [message_id, list] : notes.attached) {
    if (any_file(list, id)) return true;
  }
  // Here a message id maps to a single attached item, not to a list as above.
  for (const auto& [message_id, document] : notes.documents) {
    if (is_file(document, id)) return true;
  }
  return std::ranges::any_of(notes.merges, [&](const model::MergeItem& merge) { return slice_refers(merge, id); });
}

}  // namespace

// The shelf's own entry counts as a use. A caller that wants to know about the other uses must
// pass a canvas from which that entry is already gone.
bool attachment_in_use(const model::Canvas& canvas, std::string_view attachment_id) {
  const bool on_shelf = std::ranges::any_of(canvas.shelf, [&](const model::ShelfItem& item) {
    return item.kind == model::ShelfKind::File && item.file == attachment_id;
  });
  if (on_shelf) return true;
  return std::ranges::any_of(canvas.threads,
                             [&](const auto& entry) { return thread_uses(entry.second.notes, attachment_id); });
}

}  // namespace ramifex::ops

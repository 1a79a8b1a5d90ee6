/*
 * Deletes attachment folders while coordinating with running imports through the import map. A
 * removal either deletes at once or sets a waiting flag on each import that has claimed the
 * content. An import claims its content, inheriting a waiting removal, and when it ends the last
 * claimant carries out the deletion if the canvas has no more use for the content. All three entry
 * points hold the import map's lock throughout, so claims, removals and endings cannot interleave.
 */
#include "core/engine/attachment_removal.hpp"

#include <algorithm>
#include <system_error>

#include "core/attachments/attachment_folder.hpp"
#include "core/attachments/kinds.hpp"
#include "core/ops/attachment_use.hpp"

namespace ramifex::engine {

namespace {

bool removal_waits_for(const ImportMap& imports, const std::string& attachment_id) {
  return std::ranges::any_of(imports, [&](const auto& each) {
    return each.second.content_id == attachment_id && each.second.folder_removal_waits;
  });
}

bool content_still_filed(const ImportMap& imports, const std::string& attachment_id) {
  return std::ranges::any_of(imports, [&](const auto& each) { return each.second.content_id == attachment_id; });
}

bool canvas_still_wants(const model::Canvas& canvas, const std::string& attachment_id) {
  // Either reason is enough to keep the folder: an index entry with this id, or a use found
  // elsewhere in the canvas.
  return std::ranges::find(canvas.attachments, attachment_id, &model::AttachmentMeta::id) != canvas.attachments.end() ||
         ops::attachment_in_use(canvas, attachment_id);
}

std::expected<void, model::CoreError> delete_attachment_folder_now(const std::filesystem::path& canvas_folder,
                                                    const std::string& attachment_id) {
  std::error_code error;
  std::filesystem::remove_all(attachments::attachment_folder(canvas_folder, attachment_id), error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return std::unexpected(model::CoreError::io(model::IoError::from_errno(error.value())));
  }
  return {};
}

}  // namespace

void claim_import_content(Guarded<ImportMap>& imports, std::string_view ticket, const std::string& attachment_id) {
  auto locked = imports.lock();
  auto entry = locked->find(std::string(ticket));
  if (entry == locked->end()) return;
  // A late claimant must inherit the wait. Say import A is flagged for a content and import B then
  // claims it: A ends first and leaves the folder because B is still filing, so B needs the flag
  // to delete it on its own end.
  entry->second.folder_removal_waits = removal_waits_for(*locked, attachment_id);
  entry->second.content_id = attachment_id;
}

std::expected<void, model::CoreError> remove_attachment_folder(Guarded<ImportMap>& imports,
                                                               const std::filesystem::path& canvas_folder,
                                                               const std::string& attachment_id) {
  // The id becomes part of a path that is deleted recursively, so the check comes before any path
  // is built.
  if (!attachments::is_attachment_id(attachment_id)) return {};
  // Held until the folder is gone: a read of this content that names it meanwhile finds no
  // folder afterwards and assembles its own.
  auto locked = imports.lock();
  bool waits = false;
  // Flags every matching entry instead of stopping at the first, because which import ends last is
  // not known yet.
  for (auto& [ticket, entry] : *locked) {
    if (entry.content_id != attachment_id) continue;
    entry.folder_removal_waits = true;
    waits = true;
  }
  if (waits) return {};
  return delete_attachment_folder_now(canvas_folder, attachment_id);
}

void end_import_entry(Guarded<ImportMap>& imports, std::string_view ticket, const model::Canvas& canvas) {
  auto locked = imports.lock();
  // Taking the entry out first keeps this import from counting as one still filing the content.
  // The extracted node also keeps the id alive for the reference below.
  auto ended = locked->extract(std::string(ticket));
  if (ended.empty() || !ended.mapped().folder_removal_waits || !ended.mapped().content_id) return;
  const std::string& attachment_id = *ended.mapped().content_id;
  if (content_still_filed(*locked, attachment_id) || canvas_still_wants(canvas, attachment_id)) return;
  // No one waits for an answer: a folder that cannot be deleted stays, as it would have without
  // the wait.
  (void)delete_attachment_folder_now(canvas.path, attachment_id);
}

}  // namespace ramifex::engine

/*
 * Produces the text that stands for a document in a request and places it in a turn. document_text
 * picks the stored text or a bracketed note, and put_document_text inserts it, finding its place
 * by the exact string attachment_marker builds, so id and name must match those used for the
 * marker.
 */
#include "core/engine/turn_prompt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "core/attachments/attachment_folder.hpp"

namespace ramifex::engine {
namespace {

// Every occurrence of `needle` (not empty) replaced, scanning the original text only.
std::string replace_all(std::string_view text, std::string_view needle, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    // Moves past the needle in the original, so replacing X by XX in "aXb" gives "aXXb" and ends.
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

std::string missing_document_text(std::string_view name) {
  return fmt::format("[file \"{}\" is missing from this canvas]", name);
}

std::string no_text_found_text(std::string_view name) {
  return fmt::format("[no text found in \"{}\": it may be a scanned image]", name);
}

std::string unreadable_document_text(std::string_view name) {
  return fmt::format("[couldn't read \"{}\"]", name);
}

std::string attachment_marker(std::string_view id, std::string_view name) {
  // The literal is split after \x01 because the hex escape would otherwise take in the "a" of
  // "att".
  return fmt::format("\x01" "att:{}:{}\x01", id, name);
}

std::string document_text(const std::filesystem::path& canvas,
                          std::span<const model::AttachmentMeta> index, std::string_view id,
                          std::string_view name) {
  auto entry = std::find_if(index.begin(), index.end(),
                            [&](const model::AttachmentMeta& meta) { return meta.id == id; });
  if (entry == index.end()) return missing_document_text(name);
  if (std::holds_alternative<model::TextStatus::Ok>(entry->text.value)) {
    auto text = attachments::text_md_path(canvas, entry->id);
    // The index can say Ok while the lookup finds no text; the note then uses the index's name,
    // not the caller's.
    return text ? std::move(*text) : missing_document_text(entry->name);
  }
  // Checked before the status, so an absent file is reported as missing even if reading it had
  // failed earlier.
  if (!attachments::attachment_file_path(canvas, *entry)) return missing_document_text(entry->name);
  return entry->text.is_failed() ? unreadable_document_text(entry->name)
                                 : no_text_found_text(entry->name);
}

void put_document_text(model::Turn& turn, std::string_view id, std::string_view name,
                       std::string_view text) {
  auto* context = std::get_if<model::Turn::Context>(&turn.value);
  if (context == nullptr) return;
  // Once the turn has text, a second call with the same id only replaces markers and doesn't
  // overwrite it.
  if (context->attachment == id && context->text.empty()) {
    context->text = text;
    return;
  }
  context->text = replace_all(context->text, attachment_marker(id, name), text);
}

}  // namespace ramifex::engine

#pragma once
// What an attachment's folder ("attachments/{id}" in the canvas) holds: the stored copy of
// the imported file and its extracted text "text.md". Nothing here follows a link out of
// the folder, so a crafted canvas cannot hand a file from elsewhere to a model.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/attachments/kinds.hpp"
#include "core/model/attachment.hpp"

namespace ramifex::attachments {

inline constexpr std::string_view TEXT_FILE_NAME = "text.md";

// True for "text.md" in any mix of ASCII letter case: such a file is its own text, since on a
// file system that ignores case the copy and the text would be one file.
bool is_text_file_name(std::string_view name);

// canvas / "attachments" / id, without checking the id.
std::filesystem::path attachment_folder(const std::filesystem::path& canvas, std::string_view id);

// The stored file of an entry, or none when the id or name is malformed, the entry is not
// a regular file (links are not followed) or its real location lies outside the folder.
std::optional<std::filesystem::path> attachment_file_path(const std::filesystem::path& canvas,
                                                          const model::AttachmentMeta& meta);

// True when the attachment should have a text file and has none that may be read.
bool attachment_text_missing(const std::filesystem::path& canvas, const model::AttachmentMeta& meta);

// The whole text of the attachment's "text.md" as strict UTF-8, or none.
std::optional<std::string> text_md_path(const std::filesystem::path& canvas, std::string_view id);

// Describes a folder that an earlier import of the same content left behind; the given
// name, kind and size stand in for what the folder cannot tell. Writes nothing.
model::AttachmentMeta load_existing_attachment(const std::filesystem::path& canvas,
                                               std::string_view id, std::string_view name,
                                               AttachmentKind kind, std::uint64_t size);

// The names in a folder that do not start with ".", lossily decoded, in byte order; none
// when the folder cannot be listed.
std::optional<std::vector<std::string>> visible_entry_names(const std::filesystem::path& folder);

}  // namespace ramifex::attachments

#pragma once
// "attachments.json": the attachment entries' JSON form (shared by the file and the page's
// view), a reader that never stops an open, and saving in id order.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json/decode.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/attachment.hpp"
#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"

namespace ramifex::store {

inline constexpr std::string_view ATTACHMENTS_INDEX_FILE = "attachments.json";
// Where an index that failed to read is kept before the first save replaces it.
inline constexpr std::string_view BAD_ATTACHMENTS_INDEX_FILE = "attachments.json.bad";

void write_text_status(json::StreamWriter& out, const model::TextStatus& status);
void write_attachment_meta(json::StreamWriter& out, const model::AttachmentMeta& meta);
void write_attachments(json::StreamWriter& out, const std::vector<model::AttachmentMeta>& list);

// The file's bytes: the entries in byte order of their ids (equal ids keep their order).
std::string attachments_index_file_text(const std::vector<model::AttachmentMeta>& list);

// The entries in file order. A missing or unreadable file is an empty index; one that is
// not valid is an empty index after one line on standard error.
std::vector<model::AttachmentMeta> load_attachment_index(const std::filesystem::path& canvas);

// Writes the index atomically. An index that exists but does not read is first kept as
// "attachments.json.bad", so a save of what is in memory never wipes out the entries
// that only a repair of the file could bring back.
std::expected<void, model::CoreError> save_attachments_index(const model::Canvas& canvas);

}  // namespace ramifex::store

namespace ramifex::json {

Status read(const Node& node, model::TextStatus& out);
Status read(const Node& node, model::AttachmentMeta& out);

}  // namespace ramifex::json

/*
 * Turns a canvas's attachment list into JSON and back, and keeps it as an index file in the canvas
 * folder. Saving writes the entries sorted by id, after moving aside an index that would not
 * decode. Loading gives an empty list when the file can't be used. The write functions nest from
 * list to entry to text status, and the read overloads at the end must accept the same keys and
 * words, or a saved index would not load again.
 */
#include "core/store/attachments_index.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>

#include <fmt/format.h>

#include "core/store/canvas_file.hpp"
#include "core/store/file_read.hpp"

namespace ramifex::store {

namespace {

// The order carries meaning: write_text_status picks a word by the variant's index, and reading
// takes 0 as ok, 1 as empty and 2 as failed. Moving a word would store one status under another's
// name.
constexpr std::array<std::string_view, 3> kStatusWords = {"ok", "empty", "failed"};
constexpr std::string_view kTextStatusExpecting = "internally tagged enum TextStatus";
constexpr std::string_view kFailedExpecting = "struct variant TextStatus::Failed with 1 element";

// Whether the index file is there but would not read, so that saving over it would lose
// the entries it still holds.
bool index_would_be_lost(const std::filesystem::path& file) {
  auto text = read_text_file(file);
  // Of the read errors only InvalidData counts as a loss; after any other the save goes ahead.
  // Text that reads well but does not decode as a list counts too.
  if (!text) return text.error().kind == model::IoErrorKind::InvalidData;
  return !json::decode<std::vector<model::AttachmentMeta>>(*text).has_value();
}

}  // namespace

void write_text_status(json::StreamWriter& out, const model::TextStatus& status) {
  out.begin_object();
  out.key("status");
  out.string(kStatusWords[status.value.index()]);
  // Only a failed status carries a second key, so ok gives {"status":"ok"} and a failure
  // {"status":"failed","reason":"..."}.
  if (const auto* failed = std::get_if<model::TextStatus::Failed>(&status.value)) {
    out.key("reason");
    out.string(failed->reason);
  }
  out.end_object();
}

void write_attachment_meta(json::StreamWriter& out, const model::AttachmentMeta& meta) {
  out.begin_object();
  out.key("id");
  out.string(meta.id);
  out.key("name");
  out.string(meta.name);
  out.key("kind");
  out.string(attachments::attachment_kind_word(meta.kind));
  out.key("mediaType");
  out.string(meta.media_type);
  out.key("size");
  out.unsigned_integer(meta.size);
  out.key("text");
  write_text_status(out, meta.text);
  out.key("textChars");
  out.unsigned_integer(meta.text_chars);
  out.key("addedAt");
  out.string(text::format_rfc3339(meta.added_at));
  out.end_object();
}

// Keeps the order of the list, unlike the index file's text, which is sorted.
void write_attachments(json::StreamWriter& out, const std::vector<model::AttachmentMeta>& list) {
  out.begin_array();
  for (const model::AttachmentMeta& meta : list) write_attachment_meta(out, meta);
  out.end_array();
}

std::string attachments_index_file_text(const std::vector<model::AttachmentMeta>& list) {
  // Sorts references, so the caller's list keeps its own order and no entry is copied. The sort is
  // stable: entries with equal ids stay in list order, and the same list gives the same text each
  // time.
  std::vector<std::reference_wrapper<const model::AttachmentMeta>> sorted(list.begin(), list.end());
  std::ranges::stable_sort(sorted, std::less<>{},
                           [](const model::AttachmentMeta& meta) -> const std::string& {
                             return meta.id;
                           });
  return pretty_file_text([&](json::StreamWriter& out) {
    out.begin_array();
    for (const model::AttachmentMeta& meta : sorted) write_attachment_meta(out, meta);
    out.end_array();
  });
}

std::vector<model::AttachmentMeta> load_attachment_index(const std::filesystem::path& canvas) {
  auto text = read_text_file(canvas / ATTACHMENTS_INDEX_FILE);
  // A file that can't be read gives an empty list without a message; only one that reads but does
  // not decode is reported below. Neither case touches the file.
  if (!text) return {};
  auto list = json::decode<std::vector<model::AttachmentMeta>>(*text);
  if (!list) {
    std::fprintf(stderr, "attachments.json is not valid, ignoring it: %s\n",
                 list.error().text().c_str());
    return {};
  }
  return std::move(*list);
}

std::expected<void, model::CoreError> save_attachments_index(const model::Canvas& canvas) {
  const std::filesystem::path file = canvas.path / ATTACHMENTS_INDEX_FILE;
  // Loading turns a broken index into an empty list, so a plain save afterwards would wipe entries
  // that could still be rescued by hand. The check therefore comes before the write.
  if (index_would_be_lost(file)) {
    const std::filesystem::path kept = canvas.path / BAD_ATTACHMENTS_INDEX_FILE;
    // The rename replaces a copy kept earlier under the same name. If it fails, the save stops
    // here and the broken index stays where it is.
    if (::rename(file.c_str(), kept.c_str()) != 0) {
      return std::unexpected(model::CoreError::io(model::IoError::from_errno(errno)));
    }
    std::fprintf(stderr, "attachments.json could not be read; kept it as %s\n",
                 std::string(BAD_ATTACHMENTS_INDEX_FILE).c_str());
  }
  return save_canvas_file(file, attachments_index_file_text(canvas.attachments));
}

}  // namespace ramifex::store

namespace ramifex::json {

// Accepts two forms: an array such as ["failed","no text"] and the object that write_text_status
// produces. `out` is assigned only once a form has been read in full, so an error leaves it as it
// was.
Status read(const Node& node, model::TextStatus& out) {
  if (node.is_array()) {
    if (node.items.empty()) {
      return std::unexpected(invalid_length(0, store::kTextStatusExpecting, node.end));
    }
    auto index = read_variant(node.items.front(), store::kStatusWords);
    if (!index) return std::unexpected(index.error());
    if (*index != 2) {
      out = *index == 0 ? model::TextStatus::ok() : model::TextStatus::empty();
      return {};
    }
    // The length counts what follows the word, so ["failed"] alone is reported as 0 elements where
    // 1 is expected.
    if (node.items.size() < 2) {
      return std::unexpected(invalid_length(0, store::kFailedExpecting, node.end));
    }
    std::string reason;
    if (auto status = read(node.items[1], reason); !status) return status;
    out = model::TextStatus::failed(std::move(reason));
    return {};
  }
  if (!node.is_object()) return std::unexpected(invalid_type(node, store::kTextStatusExpecting));

  const Member* tag = nullptr;
  // Runs through all members instead of stopping at the first match, because a second "status" is
  // an error. The tag may also stand after "reason".
  for (const Member& member : node.members) {
    if (member.key != "status") continue;
    if (tag != nullptr) return std::unexpected(duplicate_field("status", member.key_end));
    tag = &member;
  }
  if (tag == nullptr) return std::unexpected(missing_field("status", node.end));
  auto index = read_variant(tag->value, store::kStatusWords);
  if (!index) return std::unexpected(index.error());
  if (*index == 0) {
    out = model::TextStatus::ok();
  } else if (*index == 1) {
    out = model::TextStatus::empty();
  } else {
    std::string reason;
    // Gets the whole object, not a nested one, since "reason" sits beside "status".
    auto status = read_record(node, "struct variant TextStatus::Failed",
                              {required("reason", reason)});
    if (!status) return status;
    out = model::TextStatus::failed(std::move(reason));
  }
  return {};
}

Status read(const Node& node, model::AttachmentMeta& out) {
  // The word's position is used as an index into kAllAttachmentKinds, so both lists must keep the
  // same order and length.
  auto kind = [](const Node& value, attachments::AttachmentKind& kind_out) -> Status {
    auto index = read_variant(value, attachments::attachment_kind_words());
    if (!index) return std::unexpected(index.error());
    kind_out = attachments::kAllAttachmentKinds[*index];
    return {};
  };
  return read_record(node, "struct AttachmentMeta",
                     {required("id", out.id), required("name", out.name),
                      required("kind", out.kind, kind), required("mediaType", out.media_type),
                      required("size", out.size), required("text", out.text),
                      required("textChars", out.text_chars), required("addedAt", out.added_at)});
}

}  // namespace ramifex::json

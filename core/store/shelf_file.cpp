/*
 * Writes shelf items as JSON and reads them back, with one table of kind words serving both
 * directions. Saving runs from save_shelf through shelf_file_text and write_shelf to one object
 * per item. Loading collects the items into a vector and hands it out only if the whole file was
 * read.
 */
#include "core/store/shelf_file.hpp"

#include <array>

#include "core/json/anchor.hpp"
#include "core/store/canvas_file.hpp"

namespace ramifex::store {

namespace {

// Indexed by the numeric value of model::ShelfKind when writing, and searched for that index when
// reading. The order must match the enumerators, and a new kind needs its word here, or the write
// would index past the end.
constexpr std::array<std::string_view, 2> kShelfKindWords = {"block", "file"};

}  // namespace

void write_shelf_item(json::StreamWriter& out, const model::ShelfItem& item) {
  out.begin_object();
  out.key("id");
  out.string(item.id);
  out.key("kind");
  out.string(kShelfKindWords[static_cast<std::size_t>(item.kind)]);
  if (item.source) {
    out.key("source");
    json::anchor_to_json(*item.source, out);
  }
  if (item.file) {
    out.key("file");
    out.string(*item.file);
  }
  out.key("md");
  out.string(item.md);
  out.key("createdAt");
  out.string(text::format_rfc3339(item.created_at));
  out.end_object();
}

void write_shelf(json::StreamWriter& out, const std::vector<model::ShelfItem>& shelf) {
  out.begin_array();
  for (const model::ShelfItem& item : shelf) write_shelf_item(out, item);
  out.end_array();
}

std::string shelf_file_text(const std::vector<model::ShelfItem>& shelf) {
  return pretty_file_text([&](json::StreamWriter& out) { write_shelf(out, shelf); });
}

std::optional<std::vector<model::ShelfItem>> load_shelf(const std::filesystem::path& file,
                                                        std::vector<model::Problem>& problems) {
  std::vector<model::ShelfItem> shelf;
  // A returned problem means failure. Items decoded before the fault stay in the local vector and
  // are dropped with it, so the caller gets no partial shelf.
  if (auto problem = read_json_file(file, shelf)) {
    problems.push_back(model::Problem{std::string(SHELF_FILE), std::move(*problem)});
    return std::nullopt;
  }
  return shelf;
}

std::expected<void, model::CoreError> save_shelf(const model::Canvas& canvas) {
  // The text holds the full shelf and not a change to it, so an item absent from canvas.shelf is
  // absent from what is saved.
  return save_canvas_file(canvas.path / SHELF_FILE, shelf_file_text(canvas.shelf));
}

}  // namespace ramifex::store

namespace ramifex::json {

Status read(const Node& node, model::ShelfItem& out) {
  auto kind = [](const Node& value, model::ShelfKind& kind_out) -> Status {
    auto index = read_variant(value, store::kShelfKindWords);
    if (!index) return std::unexpected(index.error());
    // The word's position is the enumerator's value, the reverse of the lookup in
    // write_shelf_item: "file", at position 1, becomes the kind with value 1.
    kind_out = static_cast<model::ShelfKind>(*index);
    return {};
  };
  return read_record(node, "struct ShelfItem",
                     {required("id", out.id), defaulted("kind", out.kind, kind),
                      optional("source", out.source), optional("file", out.file),
                      required("md", out.md), required("createdAt", out.created_at)});
}

}  // namespace ramifex::json

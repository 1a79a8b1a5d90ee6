#pragma once
// "shelf.json": the shelf items' JSON form (shared by the file and the page's view), the
// reader that spoils the whole shelf on one bad item, and saving it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/decode.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"
#include "core/model/problem.hpp"
#include "core/model/shelf.hpp"

namespace ramifex::store {

inline constexpr std::string_view SHELF_FILE = "shelf.json";

// "source" and "file" are written only when present.
void write_shelf_item(json::StreamWriter& out, const model::ShelfItem& item);
void write_shelf(json::StreamWriter& out, const std::vector<model::ShelfItem>& shelf);
std::string shelf_file_text(const std::vector<model::ShelfItem>& shelf);

// The items of the file, or none after adding one problem for "shelf.json".
std::optional<std::vector<model::ShelfItem>> load_shelf(const std::filesystem::path& file,
                                                        std::vector<model::Problem>& problems);

std::expected<void, model::CoreError> save_shelf(const model::Canvas& canvas);

}  // namespace ramifex::store

namespace ramifex::json {

Status read(const Node& node, model::ShelfItem& out);

}  // namespace ramifex::json

#pragma once
// "ramifex.json": the manifest's JSON form (written by the file and by the page's view
// alike), its reader with the lenient window numbers, and saving it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/json/decode.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"
#include "core/model/manifest.hpp"

namespace ramifex::store {

inline constexpr std::string_view MANIFEST_FILE = "ramifex.json";

// Absent values are left out, never written as null.
void write_thread_ui(json::StreamWriter& out, const model::ThreadUi& ui);
void write_manifest(json::StreamWriter& out, const model::Manifest& manifest);

// The file's bytes: pretty, then one line feed.
std::string manifest_file_text(const model::Manifest& manifest);

// A window coordinate as the reader takes it: any number rounded half away from zero and
// kept when it fits in 32 bits; anything else is absent. Never fails.
std::optional<std::int32_t> lenient_i32(const json::Node& node);

// Writes "ramifex.json" into the canvas folder atomically.
std::expected<void, model::CoreError> save_manifest(const model::Canvas& canvas);

// Before the first change that only format 2 can hold: a canvas at format 1 is raised to 2
// and its manifest saved. The raise stays when the save fails.
std::expected<void, model::CoreError> raise_to_format_2(model::Canvas& canvas);

}  // namespace ramifex::store

namespace ramifex::json {

Status read(const Node& node, model::ThreadUi& out);
Status read(const Node& node, model::Manifest& out);

}  // namespace ramifex::json

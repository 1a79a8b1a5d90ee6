#pragma once
// What the canvas's JSON files have in common: the pretty form with a final line feed, the
// atomic save, and the problem texts of a file that cannot be read.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/decode.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/core_error.hpp"
#include "core/model/io_error.hpp"
#include "core/model/token_usage.hpp"
#include "core/store/file_read.hpp"

namespace ramifex::store {

inline constexpr std::string_view FILE_IS_MISSING = "file is missing";

// "file is missing" for a file that is not there, else "cannot read: {}".
std::string read_problem(const model::IoError& error);
// "invalid JSON: {}" with the reader's text.
std::string invalid_json_problem(const json::Error& error);

// {"inputTokens", "outputTokens", "costUsd"}: the cost null when absent or not finite, as
// the thread file's frontmatter and the page's thread both carry it.
void write_token_usage(json::StreamWriter& out, const model::TokenUsage& usage);

// The pretty text that `write` produces, then one line feed.
std::string pretty_file_text(const std::function<void(json::StreamWriter&)>& write);

// Writes the text atomically; a failure is CoreError::Io.
std::expected<void, model::CoreError> save_canvas_file(const std::filesystem::path& file,
                                                       std::string_view text);

// Reads a UTF-8 JSON file into `out`; the problem message when that fails.
template <class T>
std::optional<std::string> read_json_file(const std::filesystem::path& file, T& out) {
  auto text = read_text_file(file);
  if (!text) return read_problem(text.error());
  auto value = json::decode<T>(*text);
  if (!value) return invalid_json_problem(value.error());
  out = std::move(*value);
  return std::nullopt;
}

}  // namespace ramifex::store

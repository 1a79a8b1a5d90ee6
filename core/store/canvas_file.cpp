/*
 * Words the problems of the canvas's JSON files and carries their text to disk. A caller gives
 * pretty_file_text a function that fills the stream writer, then passes the finished string to
 * save_canvas_file; the two problem helpers supply what read_json_file returns when a read or a
 * decode fails.
 */
#include "core/store/canvas_file.hpp"

#include <fmt/format.h>

#include "core/store/atomic_write.hpp"

namespace ramifex::store {

std::string read_problem(const model::IoError& error) {
  if (error.kind == model::IoErrorKind::NotFound) return std::string(FILE_IS_MISSING);
  return fmt::format("cannot read: {}", error.to_string());
}

std::string invalid_json_problem(const json::Error& error) {
  return fmt::format("invalid JSON: {}", error.text());
}

void write_token_usage(json::StreamWriter& out, const model::TokenUsage& usage) {
  out.begin_object();
  out.key("inputTokens");
  out.unsigned_integer(usage.input_tokens);
  out.key("outputTokens");
  out.unsigned_integer(usage.output_tokens);
  out.key("costUsd");
  if (usage.cost_usd) {
    out.number(*usage.cost_usd);  // a cost that is not finite is written as null
  } else {
    out.null();
  }
  out.end_object();
}

std::string pretty_file_text(const std::function<void(json::StreamWriter&)>& write) {
  std::string text;
  json::StreamWriter out(text, json::StreamWriter::Style::Pretty);
  write(out);
  // Goes straight into the string once the callback has returned, so the line feed follows the
  // whole value.
  text.push_back('\n');
  return text;
}

std::expected<void, model::CoreError> save_canvas_file(const std::filesystem::path& file,
                                                       std::string_view text) {
  auto written = write_atomic(file, text);
  if (!written) return std::unexpected(model::CoreError::io(written.error()));
  return {};
}

}  // namespace ramifex::store

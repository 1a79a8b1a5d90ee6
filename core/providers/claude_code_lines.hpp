#pragma once
// What one line of the Claude Code program's stream-JSON output means for the reply: text,
// a reset after a tool use, a web activity line, or the finishing result.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/engine/provider.hpp"

namespace ramifex::providers {

// Reads one reply's output lines in their order. A line broken by a rate-limit status object
// written into it is read without that object. When the object came with a line feed of its
// own, the broken line's first half is held and read joined to the next line; should the two
// not make a line, the half is dropped and the next line is read alone.
class ClaudeLineParser {
 public:
  // `max_line_bytes`: the longest line that is read, which bounds a half held and its join.
  explicit ClaudeLineParser(std::size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

  // The line decoded (invalid UTF-8 replaced), its end trimmed and parsed; none unless it is a
  // JSON object whose "type" is a string.
  std::optional<nlohmann::json> parse(std::string_view bytes);

 private:
  std::optional<nlohmann::json> read(std::string_view bytes, bool may_hold);

  std::size_t max_line_bytes_;
  std::string held_;  // the raw first half of a broken line, so a character cut in two joins up
};

// The state of one reply's mapping.
class ClaudeLineMapper {
 public:
  // At most one event per line.
  std::optional<engine::StreamEvent> map(const nlohmann::json& line);

 private:
  std::optional<engine::StreamEvent> map_stream_event(const nlohmann::json& line);
  std::optional<engine::StreamEvent> map_result(const nlohmann::json& line) const;

  bool tool_used_ = false;        // stays set: every later message start resets the text again
  bool text_written_ = false;     // some text since the last reset
  bool at_length_limit_ = false;  // the last stop reason was the reply's length limit
};

}  // namespace ramifex::providers

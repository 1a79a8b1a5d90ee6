#pragma once
// What one line of the Claude Code program's stream-JSON output means for the reply: text,
// a reset after a tool use, a web activity line, or the finishing result.
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/engine/provider.hpp"

namespace ramifex::providers {

// The line decoded (invalid UTF-8 replaced), its end trimmed and parsed; none unless it is a
// JSON object whose "type" is a string. A line broken by a rate-limit status object written into
// it is read without that object.
std::optional<nlohmann::json> parse_claude_line(std::string_view bytes);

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

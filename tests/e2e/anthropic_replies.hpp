// Replies of the loopback stand-in of the Anthropic Messages service, as its event stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/loopback_http_server.hpp"

namespace ramifex::testing {

// A blank line ends an event, hence the doubled line break. The JSON has to stay on one data line,
// which dump() ensures by writing it compactly and escaping newlines inside strings.
inline std::string sse(std::string_view name, const nlohmann::json& data) {
  return "event: " + std::string(name) + "\r\ndata: " + data.dump() + "\r\n\r\n";
}

// A reply streamed as the given text pieces.
inline Script reply_of(const std::vector<std::string>& pieces) {
  // Both opening events share the first element, so n pieces give n + 2 elements, and an empty
  // list still gives a complete reply.
  std::vector<std::string> events{
      sse("message_start", {{"type", "message_start"},
                            {"message", {{"usage", {{"input_tokens", 1200}, {"output_tokens", 1}}}}}}) +
      sse("content_block_start",
          {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}})};
  // Every delta carries index 0, the index of the one content block opened above.
  for (const auto& piece : pieces) {
    events.push_back(sse("content_block_delta", {{"type", "content_block_delta"},
                                                 {"index", 0},
                                                 {"delta", {{"type", "text_delta"}, {"text", piece}}}}));
  }
  // The block is closed before the message ends, and the final output count arrives here.
  events.push_back(sse("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}}) +
                   sse("message_delta", {{"type", "message_delta"},
                                         {"delta", {{"stop_reason", "end_turn"}}},
                                         {"usage", {{"output_tokens", 345}}}}) +
                   sse("message_stop", {{"type", "message_stop"}}));
  return Script::stream(events);
}

}  // namespace ramifex::testing

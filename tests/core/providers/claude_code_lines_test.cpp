// What the Claude Code program's output lines become: text, resets after tool use, web
// activity, failed and successful results, and the lines that mean nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/providers/claude_code_sessions.hpp"
#include "tests/support/claude_code_fixture.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using nlohmann::json;
using testing::ClaudeCodeTest;
using testing::user_turn;
using testing::events::activity;
using testing::events::delta;
using testing::events::done;
using testing::events::error;
using testing::events::reset;

json event_line(json event) {
  return {{"type", "stream_event"}, {"event", std::move(event)}, {"parent_tool_use_id", nullptr}};
}
json text_line(std::string text) { return testing::text_delta_line(std::move(text)); }
json tool_line(std::string type, std::string name) {
  return event_line({{"type", "content_block_start"}, {"index", 1},
                     {"content_block", {{"type", type}, {"id", "tu_1"}, {"name", name}, {"input", json::object()}}}});
}
json message_start() { return event_line({{"type", "message_start"}, {"message", {{"role", "assistant"}}}}); }
json result(json fields) {
  json line = {{"type", "result"}, {"subtype", "success"}, {"is_error", false}};
  line.update(fields);
  return line;
}
json failed(json fields) {
  json line = {{"type", "result"}, {"is_error", true}};
  line.update(fields);
  return line;
}

// A line of raw bytes, which need not be UTF-8.
json raw_line(std::string_view bytes) {
  std::string hex;
  for (unsigned char c : std::string(bytes) + "\n") hex += fmt::format("{:02x}", c);
  return {{"hex", hex}};
}

// The fake's step for one line: a string is written as it is.
json step_of(const json& line) {
  if (line.is_string() || line.contains("hex")) return line;
  return line.dump();
}

using ClaudeCodeLinesTest = ClaudeCodeTest;

TEST_F(ClaudeCodeLinesTest, LineSequencesTable) {
  struct Case {
    const char* name;
    std::vector<json> lines;  // a string is written as it is
    std::vector<StreamEvent> events;
    std::string stored;
  };
  const json ok = result({{"usage", {{"input_tokens", 10}, {"output_tokens", 5}}}});
  const Case cases[] = {
      {"text after a tool use replaces the text before it",
       {message_start(), text_line("Let me look."), tool_line("tool_use", "WebSearch"), message_start(),
        text_line("Found "), text_line("it."), ok},
       {delta("Let me look."), activity("Searching the web…"), reset(), delta("Found "), delta("it."), done(10, 5)},
       "Found it."},
      {"every message start after a tool use resets",
       {tool_line("server_tool_use", "web_fetch"), message_start(), text_line("a"), message_start(), text_line("b"), ok},
       {activity("Reading a web page…"), reset(), delta("a"), reset(), delta("b"), done(10, 5)},
       "b"},
      {"other tools show nothing but still reset",
       {tool_line("tool_use", "Bash"), tool_line("tool_use", "web_search"), tool_line("server_tool_use", "WebFetch"),
        message_start(), ok},
       {activity("Searching the web…"), activity("Reading a web page…"), reset(), done(10, 5)},
       ""},
      {"a message start without a tool use, and empty text",
       {message_start(), text_line(""), text_line("x"), ok},
       {delta(""), delta("x"), done(10, 5)},
       "x"},
      {"lines that mean nothing",
       {"not json", "[1,2]", "", R"({"type":5})", R"({"type":"system","subtype":"init"})",
        R"({"type":"assistant","message":{}})",
        json{{"type", "stream_event"}, {"event", text_line("sub-task")["event"]}, {"parent_tool_use_id", "tu_9"}},
        event_line({{"type", "content_block_delta"}, {"delta", {{"type", "input_json_delta"}, {"partial_json", "{"}}}}),
        event_line({{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", 5}}}}),
        event_line({{"type", "content_block_start"}, {"content_block", {{"type", "text"}}}}), message_start(),
        R"({"type":"stream_event"})", text_line("kept"), ok},
       {delta("kept"), done(10, 5)},
       "kept"},
      {"trailing white space and invalid UTF-8",
       {text_line("a").dump() + " \t\r",
        raw_line(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"b)"
                 "\xFF"
                 R"("}},"parent_tool_use_id":null})"),
        ok},
       {delta("a"), delta("b\xEF\xBF\xBD"), done(10, 5)},
       "ab\xEF\xBF\xBD"},
      {"nothing is read after the result",
       {text_line("a"), ok, text_line("late")},
       {delta("a"), done(10, 5)},
       "a"},
      {"a trimmed result text", {text_line("a"), failed({{"result", "  Overloaded \n"}, {"errors", {"x"}}})},
       {delta("a"), error("Overloaded")}, "a"},
      {"the error strings joined", {failed({{"result", "   "}, {"errors", {"a", 5, "b"}}})}, {error("a; b")}, ""},
      {"the subtype", {failed({{"errors", {"  "}}, {"subtype", "error_max_turns"}})},
       {error("Claude Code reported an error (error_max_turns)")}, ""},
      {"no usable text", {failed({{"result", 7}})}, {error("Claude Code reported an error (unknown)")}, ""},
      {"an error subtype without is_error",
       {result({{"subtype", "error_during_execution"}, {"errors", {"API error: Overloaded"}}})},
       {error("API error: Overloaded")}, ""},
      {"is_error that is not the JSON value true", {result({{"is_error", "true"}, {"subtype", 3}})}, {done(0, 0)}, ""},
      {"no usage", {R"({"type":"result"})"}, {done(0, 0)}, ""},
      {"usage and an integer cost",
       {result({{"usage", {{"input_tokens", 1}, {"cache_creation_input_tokens", 20}, {"cache_read_input_tokens", 300},
                           {"output_tokens", 7}}},
                {"total_cost_usd", 1}})},
       {done(321, 7, 1.0)}, ""},
      {"counts that are not non-negative integers",
       {result({{"usage", {{"input_tokens", -1}, {"cache_read_input_tokens", 2.0}, {"output_tokens", "9"}}},
                {"total_cost_usd", "0.5"}})},
       {done(0, 0)}, ""},
      {"a saturating sum and a fractional cost",
       {result({{"usage", {{"input_tokens", UINT64_MAX}, {"cache_read_input_tokens", 5}}}, {"total_cost_usd", 0.0125}})},
       {done(UINT64_MAX, 0, 0.0125)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json steps = json::array();
    for (const json& line : c.lines) steps.push_back(step_of(line));
    script({{"scripts", {{{"steps", steps}}}}});
    auto claude = provider();
    const auto events = reply(*claude, request("t1", {user_turn("Hi")}));
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(testing::stored_text(events), c.stored);
    // A success keeps the child for the next message; a failure ends it.
    const bool kept = std::holds_alternative<StreamEvent::Done>(events.back().value);
    EXPECT_EQ(claude_session_keys(claude->state()), (kept ? std::map<std::string, bool>{{"t1", false}}
                                                          : std::map<std::string, bool>{}));
  }
}

}  // namespace
}  // namespace ramifex::providers

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/providers/anthropic.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using Events = std::vector<StreamEvent>;
using testing::events::activity;
using testing::events::delta;
using testing::events::done;
using testing::events::error;
using testing::events::reset;

Events feed_anthropic(std::string model, const std::vector<std::string>& events) {
  AnthropicReplyState state(std::move(model));
  Events out;
  for (const std::string& event : events) {
    if (auto e = state.handle(nlohmann::json::parse(event))) out.push_back(std::move(*e));
  }
  return out;
}

const std::string kText = R"({"type":"content_block_start","content_block":{"type":"text"}})";
const std::string kSearch = R"({"type":"content_block_start","content_block":{"type":"server_tool_use","name":"web_search"}})";
const std::string kFetch = R"({"type":"content_block_start","content_block":{"type":"server_tool_use","name":"web_fetch"}})";
const std::string kOtherTool = R"({"type":"content_block_start","content_block":{"type":"server_tool_use","name":"code"}})";
const std::string kStop = R"({"type":"message_stop"})";
std::string block_delta(std::string_view text) {
  return R"({"type":"content_block_delta","delta":{"type":"text_delta","text":")" + std::string(text) + R"("}})";
}

TEST(AnthropicEvents, ResetsAndActivitiesFollowTheToolBlocks) {
  Events events = feed_anthropic("unpriced", {kText, block_delta("Let me look."), kSearch, kText, block_delta("Found "),
                                    block_delta("it."), kStop});
  EXPECT_EQ(events, (Events{delta("Let me look."), activity("Searching the web…"), reset(), delta("Found "),
                            delta("it."), done(0, 0, std::nullopt)}));
  EXPECT_EQ(testing::stored_text(events), "Found it.");
}

TEST(AnthropicEvents, ResetRules) {
  struct Case {
    const char* what;
    std::vector<std::string> stream;
    Events expected;
  };
  const std::vector<Case> cases = {
      {"a second text block without a tool block before it gives no reset",
       {kText, block_delta("a"), kText, block_delta("b")}, {delta("a"), delta("b")}},
      {"a fetch shows its own activity and still resets",
       {kFetch, kText, block_delta("x")}, {activity("Reading a web page…"), reset(), delta("x")}},
      {"another server tool shows nothing but still makes the next text block reset",
       {block_delta("a"), kOtherTool, kText, block_delta("b")}, {delta("a"), reset(), delta("b")}},
      {"two tool blocks give one reset",
       {kSearch, kSearch, kText, kText}, {activity("Searching the web…"), activity("Searching the web…"), reset()}},
      {"an empty text delta sends nothing",
       {block_delta("")}, {}},
      {"a delta of another type sends nothing",
       {R"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{}"}})"}, {}},
      {"a text that is not a string sends nothing",
       {R"({"type":"content_block_delta","delta":{"type":"text_delta","text":5}})"}, {}},
      {"pings and unknown types are ignored",
       {R"({"type":"ping"})", R"({"type":"content_block_stop","index":0})", R"({"no":"type"})", R"({"type":7})"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(feed_anthropic("m", c.stream), c.expected) << c.what;
}

TEST(AnthropicEvents, UsageIsCountedFromStartAndDelta) {
  struct Case {
    const char* what;
    std::vector<std::string> stream;
    StreamEvent finish;
  };
  const std::string start =
      R"({"type":"message_start","message":{"usage":{"input_tokens":10,"cache_creation_input_tokens":5,"cache_read_input_tokens":100,"output_tokens":1}}})";
  const std::vector<Case> cases = {
      {"input counts add up; a delta without usage keeps the output",
       {start, R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})", kStop}, done(115, 1, std::nullopt)},
      {"the delta's output count replaces the start's",
       {start, R"({"type":"message_delta","usage":{"output_tokens":42}})", kStop}, done(115, 42, std::nullopt)},
      {"the delta's input counts are cumulative: each one present replaces the start's, the rest stay",
       {start, R"({"type":"message_delta","usage":{"input_tokens":2000,"cache_read_input_tokens":300}})", kStop},
       done(2305, 1, std::nullopt)},
      {"a later delta replaces an earlier one",
       {start, R"({"type":"message_delta","usage":{"input_tokens":2000,"cache_creation_input_tokens":7}})",
        R"({"type":"message_delta","usage":{"input_tokens":3000,"cache_creation_input_tokens":-1}})", kStop},
       done(3107, 1, std::nullopt)},
      {"an output count that is not a non-negative integer leaves the stored one",
       {start, R"({"type":"message_delta","usage":{"output_tokens":-3}})",
        R"({"type":"message_delta","usage":{"output_tokens":2.0}})", kStop},
       done(115, 1, std::nullopt)},
      {"counts that are not non-negative integers count as 0",
       {R"({"type":"message_start","message":{"usage":{"input_tokens":1.0,"cache_creation_input_tokens":-1,"cache_read_input_tokens":1e3,"output_tokens":18446744073709551616}}})",
        kStop},
       done(0, 0, std::nullopt)},
      {"the largest count still reads",
       {R"({"type":"message_start","message":{"usage":{"input_tokens":18446744073709551615}}})", kStop},
       done(18446744073709551615u, 0, std::nullopt)},
      {"no message_start gives zero usage", {kStop}, done(0, 0, std::nullopt)},
      {"counts outside message.usage are not read",
       {R"({"type":"message_start","input_tokens":5,"message":{"output_tokens":3}})", kStop},
       done(0, 0, std::nullopt)},
  };
  for (const Case& c : cases) EXPECT_EQ(feed_anthropic("unpriced", c.stream), Events{c.finish}) << c.what;
}

TEST(AnthropicEvents, CostComesFromThePriceTableWithSearches) {
  const std::string start =
      R"({"type":"message_start","message":{"usage":{"input_tokens":1000000,"output_tokens":0}}})";
  const std::string stop_with_output = R"({"type":"message_delta","usage":{"output_tokens":1000000}})";
  EXPECT_EQ(feed_anthropic("claude-opus-4-6", {start, stop_with_output, kStop}), Events{done(1000000, 1000000, 30.0)});
  // The price follows the final counts, not those of message_start.
  EXPECT_EQ(feed_anthropic("claude-opus-4-6",
                 {start, R"({"type":"message_delta","usage":{"input_tokens":2000000,"output_tokens":1000000}})", kStop}),
            Events{done(2000000, 1000000, 35.0)});
  EXPECT_EQ(feed_anthropic("claude-opus-4-6-20260101", {kStop}), Events{done(0, 0, 0.0)});
  Events searched = feed_anthropic("claude-opus-4-6",
                         {R"({"type":"message_delta","usage":{"server_tool_use":{"web_search_requests":3}}})", kStop});
  ASSERT_EQ(searched.size(), 1u);
  auto usage = std::get<StreamEvent::Done>(searched[0].value).usage;
  EXPECT_NEAR(usage->cost_usd.value_or(-1), 0.03, 1e-12);
  // A later delta without server_tool_use sets the searches back to 0.
  Events cleared = feed_anthropic("claude-opus-4-6",
                        {R"({"type":"message_delta","usage":{"server_tool_use":{"web_search_requests":3}}})",
                         R"({"type":"message_delta"})", kStop});
  EXPECT_EQ(cleared, Events{done(0, 0, 0.0)});
}

TEST(AnthropicEvents, RefusalWithoutTextIsAnError) {
  const std::string refusal = R"({"type":"message_delta","delta":{"stop_reason":"refusal"}})";
  EXPECT_EQ(feed_anthropic("m", {refusal, kStop}), Events{error("Claude declined to answer this.")});
  EXPECT_EQ(feed_anthropic("m", {block_delta("Well"), refusal, kStop}), (Events{delta("Well"), done(0, 0, std::nullopt)}));
  // Text before a tool block no longer counts after the reset.
  EXPECT_EQ(feed_anthropic("m", {block_delta("a"), kSearch, kText, refusal, kStop}),
            (Events{delta("a"), activity("Searching the web…"), reset(), error("Claude declined to answer this.")}));
  // A stop reason that is not a string is not stored.
  EXPECT_EQ(feed_anthropic("m", {refusal, R"({"type":"message_delta","delta":{"stop_reason":null}})", kStop}),
            Events{error("Claude declined to answer this.")});
}

TEST(AnthropicEvents, ErrorEventsCarryTheirMessage) {
  EXPECT_EQ(feed_anthropic("m", {R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"}),
            Events{error("Overloaded")});
  EXPECT_EQ(feed_anthropic("m", {R"({"type":"error","error":{"message":3}})"}), Events{error("Anthropic reported an error.")});
  EXPECT_EQ(feed_anthropic("m", {R"({"type":"error"})"}), Events{error("Anthropic reported an error.")});
}

}  // namespace
}  // namespace ramifex::providers

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/providers/anthropic.hpp"
#include "tests/support/loopback_http_server.hpp"
#include "tests/support/running_reply.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using model::Turn;
using testing::LoopbackHttpServer;
using testing::RunningReply;
using testing::Script;
using Events = std::vector<StreamEvent>;

std::string event(std::string_view name, std::string_view json) {
  return "event: " + std::string(name) + "\r\ndata: " + std::string(json) + "\r\n\r\n";
}

engine::TurnRequest request_for_model(std::string model) {
  return engine::TurnRequest{"t_abcdefghijkl", std::move(model), "Be brief.", {Turn{Turn::User{"What is new?"}}}, false};
}

TEST(AnthropicStream, AReplyWithASearchStoresOnlyTheAnswerAfterIt) {
  LoopbackHttpServer server;
  server.route(
      "POST", "/v1/messages",
      Script::stream({event("message_start",
                            R"({"type":"message_start","message":{"usage":{"input_tokens":1000,"cache_creation_input_tokens":0,"cache_read_input_tokens":0,"output_tokens":1}}})") +
                          event("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
                          event("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Let me "}})"),
                      event("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"search."}})") +
                          event("content_block_stop", R"({"type":"content_block_stop","index":0})") +
                          event("content_block_start", R"({"type":"content_block_start","index":1,"content_block":{"type":"server_tool_use","name":"web_search"}})") +
                          ": keep-alive\n\n" + event("ping", R"({"type":"ping"})"),
                      event("content_block_start", R"({"type":"content_block_start","index":2,"content_block":{"type":"web_search_tool_result"}})") +
                          event("content_block_start", R"({"type":"content_block_start","index":3,"content_block":{"type":"text","text":""}})") +
                          event("content_block_delta", R"({"type":"content_block_delta","index":3,"delta":{"type":"text_delta","text":"Here it is."}})"),
                      event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":500,"server_tool_use":{"web_search_requests":1}}})") +
                          event("message_stop", R"({"type":"message_stop"})")}));
  auto provider = std::make_shared<AnthropicProvider>("sk-ant-test", server.base_url());
  EXPECT_TRUE(provider->counts_usage());
  RunningReply reply(*provider, request_for_model("claude-opus-4-6"));
  Events events = reply.rest();
  EXPECT_EQ(testing::stored_text(events), "Here it is.");
  EXPECT_EQ(events, (Events{StreamEvent{StreamEvent::Delta{"Let me "}}, StreamEvent{StreamEvent::Delta{"search."}},
                            StreamEvent{StreamEvent::Activity{"Searching the web…"}}, StreamEvent{StreamEvent::Reset{}},
                            StreamEvent{StreamEvent::Delta{"Here it is."}},
                            StreamEvent{StreamEvent::Done{model::TokenUsage{1000, 500, 0.005 + 0.0125 + 0.01}}}}));

  ASSERT_EQ(server.requests().size(), 1u);
  const testing::RecordedRequest sent = server.requests()[0];
  EXPECT_EQ(sent.version, "HTTP/1.1");
  EXPECT_EQ(sent.header("x-api-key"), "sk-ant-test");
  EXPECT_EQ(sent.header("anthropic-version"), "2026-10-21");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.header("expect"), std::nullopt);
  EXPECT_EQ(sent.header("accept-encoding"), std::nullopt);
  EXPECT_EQ(sent.body, anthropic_request(server.base_url(), "sk-ant-test", request_for_model("claude-opus-4-6")).body);
  std::vector<std::string> ours;
  for (const auto& [name, value] : sent.headers) {
    if (name == "x-api-key" || name == "anthropic-version" || name == "content-type") ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"x-api-key", "anthropic-version", "content-type"}));
}

TEST(AnthropicStream, ErrorsCarryTheProviderNameAndHideTheKey) {
  struct Case {
    const char* what;
    Script script;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"an error event", Script::stream({event("error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")}),
       "Anthropic: Overloaded"},
      {"an error event that names the key twice",
       Script::stream({event("error", R"({"type":"error","error":{"message":"key sk-ant-test and sk-ant-test"}})")}),
       "Anthropic: key [key] and [key]"},
      {"an error event without a message", Script::stream({event("error", R"({"type":"error"})")}),
       "Anthropic reported an error."},
      {"a refusal", Script::stream({event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"refusal"}})") +
                                    event("message_stop", R"({"type":"message_stop"})")}),
       "Anthropic: Claude declined to answer this."},
      {"a rejected key", Script::fixed(401, R"({"error":{"message":"invalid x-api-key"}})"),
       "Anthropic rejected the API key. Check it in Models & keys."},
      {"a stream without message_stop",
       Script::stream({event("content_block_delta", R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"part"}})")}),
       "The connection to Anthropic dropped."},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.route("POST", "/v1/messages", c.script);
    auto provider = std::make_shared<AnthropicProvider>("sk-ant-test", server.base_url());
    RunningReply reply(*provider, request_for_model("claude-opus-4-6"));
    auto finish = testing::finishing_event(reply.rest());
    ASSERT_TRUE(finish.has_value()) << c.what;
    EXPECT_EQ(*finish, StreamEvent{StreamEvent::Error{c.shown}}) << c.what;
  }
}

TEST(AnthropicStream, AKeyWithALineBreakSendsNothing) {
  LoopbackHttpServer server;
  auto provider = std::make_shared<AnthropicProvider>("sk-ant\r\nX-Injected: 1", server.base_url());
  RunningReply reply(*provider, request_for_model("claude-opus-4-6"));
  EXPECT_EQ(reply.rest(),
            Events{StreamEvent{StreamEvent::Error{"Anthropic: a header value contains a character that can't be sent"}}});
  EXPECT_TRUE(server.requests().empty());
}

TEST(AnthropicStream, CancellingMidReplyEndsItWithoutAnEventAndHangsUp) {
  LoopbackHttpServer server;
  Script script = Script::stream({event("content_block_delta", R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"a"}})")});
  script.steps.emplace_back(std::in_place_type<Script::Stall>);
  server.route("POST", "/v1/messages", script);
  auto provider = std::make_shared<AnthropicProvider>("k", server.base_url());
  rt::CancelToken token;
  RunningReply reply(*provider, request_for_model("m"), token);
  EXPECT_EQ(reply.next(), StreamEvent{StreamEvent::Delta{"a"}});
  token.cancel();
  EXPECT_EQ(reply.rest(), Events{});
  EXPECT_TRUE(server.wait_hang_ups(1));
}

}  // namespace
}  // namespace ramifex::providers

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/providers/responses.hpp"
#include "tests/support/loopback_http_server.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using model::Turn;
using testing::LoopbackHttpServer;
using testing::RunningReply;
using testing::Script;
using Events = std::vector<StreamEvent>;
using testing::sse;

engine::TurnRequest vendor_request() {
  return engine::TurnRequest{"t_abcdefghijkl", "vendor/model", "Sys", {Turn{Turn::User{"Hi"}}}, false};
}

Script searching_reply() {
  return Script::stream(
      {sse(R"({"type":"response.created","response":{}})") +
           sse(R"({"type":"response.output_item.added","item":{"type":"message"}})") +
           sse(R"({"type":"response.output_text.delta","delta":"Checking."})"),
       sse(R"({"type":"response.output_item.added","item":{"type":"web_search_call"}})") +
           sse(R"({"type":"response.output_item.added","item":{"type":"message"}})"),
       sse(R"({"type":"response.output_text.delta","delta":"Answer."})") +
           sse(R"({"type":"response.completed","response":{"usage":{"input_tokens":1000,"output_tokens":500,"cost":0.25}}})") +
           "data: [DONE]\n\n"});
}

TEST(ResponsesStream, BothFlavoursStreamTheAnswerAfterTheSearch) {
  struct Case {
    ResponsesFlavour flavour;
    std::string path;
    std::optional<double> cost;
  };
  const std::vector<Case> cases = {{ResponsesFlavour::OpenAi, "/v1", std::nullopt},
                                   {ResponsesFlavour::OpenRouter, "/api/v1", 0.25}};
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.route("POST", c.path + "/responses", searching_reply());
    auto provider = std::make_shared<ResponsesProvider>("sk-test", server.base_url() + c.path, c.flavour);
    EXPECT_TRUE(provider->counts_usage());
    RunningReply reply(*provider, vendor_request());
    Events events = reply.rest();
    EXPECT_EQ(testing::stored_text(events), "Answer.");
    EXPECT_EQ(events, (Events{StreamEvent{StreamEvent::Delta{"Checking."}},
                              StreamEvent{StreamEvent::Activity{"Searching the web…"}}, StreamEvent{StreamEvent::Reset{}},
                              StreamEvent{StreamEvent::Delta{"Answer."}},
                              StreamEvent{StreamEvent::Done{model::TokenUsage{1000, 500, c.cost}}}}));
    ASSERT_EQ(server.requests().size(), 1u);
    const testing::RecordedRequest sent = server.requests()[0];
    EXPECT_EQ(sent.header("authorization"), "Bearer sk-test");
    EXPECT_EQ(sent.body, responses_request(c.flavour, provider->base_url(), "sk-test", vendor_request()).body);
  }
}

TEST(ResponsesStream, ErrorsUseTheFlavoursDisplayName) {
  struct Case {
    ResponsesFlavour flavour;
    Script script;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {ResponsesFlavour::OpenRouter, Script::fixed(429, "{}"),
       "OpenRouter is rate limiting requests. Try again in a moment."},
      {ResponsesFlavour::OpenAi, Script::fixed(402, "{}"), "OpenAI says the account is out of credit."},
      {ResponsesFlavour::OpenRouter, Script::fixed(403, R"({"error":{"code":403,"message":"Input was flagged"}})"),
       "OpenRouter error 403: Input was flagged"},
      {ResponsesFlavour::OpenAi, Script::fixed(429, R"({"error":{"type":"insufficient_quota"}})"),
       "OpenAI says the account is out of credit."},
      {ResponsesFlavour::OpenAi, Script::stream({sse(R"({"type":"response.failed","response":{}})")}),
       "OpenAI: The response failed."},
      {ResponsesFlavour::OpenRouter, Script::stream({sse(R"({"type":"error"})")}),
       "OpenRouter: The provider reported an error."},
      {ResponsesFlavour::OpenRouter, Script::stream({sse(R"({"type":"error","message":"OpenRouter is down"})")}),
       "OpenRouter is down"},
      {ResponsesFlavour::OpenAi, Script::stream({sse(R"({"type":"response.output_text.delta","delta":"x"})")}),
       "The connection to OpenAI dropped."},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.route("POST", "/responses", c.script);
    auto provider = std::make_shared<ResponsesProvider>("sk-test", server.base_url(), c.flavour);
    RunningReply reply(*provider, vendor_request());
    EXPECT_EQ(testing::finishing_event(reply.rest()), StreamEvent{StreamEvent::Error{c.shown}}) << c.shown;
  }
}

TEST(ResponsesStream, PricesSetMeanwhileAreUsedByTheNextReply) {
  LoopbackHttpServer server;
  server.route("POST", "/responses",
               Script::stream({sse(R"({"type":"response.completed","response":{"usage":{"input_tokens":1000,"output_tokens":500}}})")}));
  auto provider = std::make_shared<ResponsesProvider>("k", server.base_url(), ResponsesFlavour::OpenRouter);
  {
    RunningReply reply(*provider, vendor_request());
    EXPECT_EQ(reply.rest(), (Events{StreamEvent{StreamEvent::Done{model::TokenUsage{1000, 500, std::nullopt}}}}));
  }
  provider->set_prices({{"vendor/model", {0.000001, 0.000002}}});
  RunningReply reply(*provider, vendor_request());
  Events events = reply.rest();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NEAR(std::get<StreamEvent::Done>(events[0].value).usage->cost_usd.value_or(-1), 0.002, 1e-12);
}

}  // namespace
}  // namespace ramifex::providers

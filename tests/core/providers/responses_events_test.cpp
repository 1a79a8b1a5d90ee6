#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/providers/responses.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using model::Turn;
using Events = std::vector<StreamEvent>;
using testing::events::delta;
using testing::events::done;
using testing::events::error;
using testing::events::reset;
using testing::events::searching;

std::shared_ptr<ResponsesProvider> provider(ResponsesFlavour flavour) {
  return std::make_shared<ResponsesProvider>("key", "http://127.0.0.1:9", flavour);
}

Events feed_responses(const std::shared_ptr<ResponsesProvider>& provider, std::string model,
            const std::vector<std::string>& events) {
  ResponsesReplyState state(provider, std::move(model));
  Events out;
  for (const std::string& event : events) {
    if (auto e = state.handle(nlohmann::json::parse(event))) out.push_back(std::move(*e));
  }
  return out;
}

std::string added(std::string_view type) {
  return R"({"type":"response.output_item.added","item":{"type":")" + std::string(type) + R"("}})";
}
std::string output_text_delta(std::string_view text) {
  return R"({"type":"response.output_text.delta","delta":")" + std::string(text) + R"("})";
}

engine::TurnRequest gpt_request() {
  return engine::TurnRequest{"t_abcdefghijkl",
                             "gpt-5",
                             "",
                             {Turn{Turn::User{"Hi"}}, Turn{Turn::Assistant{"Hello"}},
                              Turn{Turn::Context{"Merged from x", "text", std::nullopt}},
                              Turn{Turn::User{"Go"}}},
                             false};
}

TEST(ResponsesRequest, SendsTheExactBytesOfEachFlavour) {
  HttpRequest openai = responses_request(ResponsesFlavour::OpenAi, "http://127.0.0.1:9/v1", "sk-1", gpt_request());
  EXPECT_EQ(openai.method, "POST");
  EXPECT_EQ(openai.url, "http://127.0.0.1:9/v1/responses");
  ASSERT_EQ(openai.headers.size(), 2u);
  EXPECT_EQ(openai.headers[0].name, "authorization");
  EXPECT_EQ(openai.headers[0].value, "Bearer sk-1");
  EXPECT_EQ(openai.headers[1].name, "content-type");
  EXPECT_EQ(openai.headers[1].value, "application/json");
  const std::string input =
      R"({"input":[{"content":"Hi","role":"user"},{"content":"Hello","role":"assistant"},)"
      R"({"content":"<context label=\"Merged from x\">\ntext\n</context>","role":"user"},)"
      R"({"content":"Go","role":"user"}],"instructions":"","model":"gpt-5","store":false,"stream":true,)";
  EXPECT_EQ(openai.body, input + R"("tools":[{"type":"web_search"}]})");

  HttpRequest openrouter =
      responses_request(ResponsesFlavour::OpenRouter, "http://127.0.0.1:9/api/v1", "sk-or", gpt_request());
  EXPECT_EQ(openrouter.url, "http://127.0.0.1:9/api/v1/responses");
  EXPECT_EQ(openrouter.headers[0].value, "Bearer sk-or");
  EXPECT_EQ(openrouter.body,
            input + R"("tools":[{"parameters":{"max_results":5},"type":"openrouter:web_search"}]})");
}

TEST(ResponsesEvents, SearchesShowActivityAndTheAnswerAfterThemResets) {
  for (ResponsesFlavour flavour : {ResponsesFlavour::OpenAi, ResponsesFlavour::OpenRouter}) {
    Events events = feed_responses(provider(flavour), "m",
                         {added("message"), output_text_delta("Let me check."), added("web_search_call"),
                          added("message"), output_text_delta("Answer"), output_text_delta(""), added("reasoning"),
                          R"({"type":"response.completed","response":{}})"});
    EXPECT_EQ(events, (Events{delta("Let me check."), searching(), reset(), delta("Answer"), done()}));
    EXPECT_EQ(testing::stored_text(events), "Answer");
  }
}

TEST(ResponsesEvents, AnItemTypeContainingWebSearchCounts) {
  EXPECT_EQ(feed_responses(provider(ResponsesFlavour::OpenAi), "m", {added("openrouter:web_search_result"), added("message")}),
            (Events{searching(), reset()}));
  EXPECT_EQ(feed_responses(provider(ResponsesFlavour::OpenAi), "m", {added("message"), added("message")}), Events{});
}

TEST(ResponsesEvents, CostByFlavour) {
  auto openai = provider(ResponsesFlavour::OpenAi);
  auto openrouter = provider(ResponsesFlavour::OpenRouter);
  openai->set_prices({{"priced", {0.000001, 0.000002}}});
  openrouter->set_prices({{"priced", {0.000001, 0.000002}}});
  struct Case {
    const char* what;
    std::shared_ptr<ResponsesProvider> provider;
    std::string model;
    std::string usage;
    StreamEvent expected;
  };
  const std::vector<Case> cases = {
      {"OpenAI never reports a cost", openai, "priced",
       R"({"input_tokens":1200,"output_tokens":300,"cost":0.5})", done(1200, 300, std::nullopt)},
      {"OpenAI without a cost, priced model", openai, "priced", R"({"input_tokens":1000,"output_tokens":500})",
       done(1000, 500, std::nullopt)},
      {"OpenRouter's own cost wins", openrouter, "priced", R"({"input_tokens":1,"output_tokens":2,"cost":0.0123})",
       done(1, 2, 0.0123)},
      {"an integer cost counts", openrouter, "x", R"({"cost":2})", done(0, 0, 2.0)},
      {"a negative cost counts", openrouter, "x", R"({"cost":-0.5})", done(0, 0, -0.5)},
      {"a cost that is not a number falls back to the price map", openrouter, "priced",
       R"({"input_tokens":1000,"output_tokens":500,"cost":"0.1"})", done(1000, 500, 0.002)},
      {"no cost: the price map", openrouter, "priced", R"({"input_tokens":1000,"output_tokens":500})",
       done(1000, 500, 0.002)},
      {"no cost and no price: no cost", openrouter, "unpriced", R"({"input_tokens":1000,"output_tokens":500})",
       done(1000, 500, std::nullopt)},
      {"counts that are not non-negative integers are 0", openrouter, "unpriced",
       R"({"input_tokens":-1,"output_tokens":2.5})", done(0, 0, std::nullopt)},
  };
  for (const Case& c : cases) {
    Events events = feed_responses(c.provider, c.model,
                         {R"({"type":"response.completed","response":{"usage":)" + c.usage + "}}"});
    ASSERT_EQ(events.size(), 1u) << c.what;
    const auto& got = std::get<StreamEvent::Done>(events[0].value).usage;
    const auto& want = std::get<StreamEvent::Done>(c.expected.value).usage;
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(got->input_tokens, want->input_tokens) << c.what;
    EXPECT_EQ(got->output_tokens, want->output_tokens) << c.what;
    ASSERT_EQ(got->cost_usd.has_value(), want->cost_usd.has_value()) << c.what;
    if (want->cost_usd) {
      EXPECT_NEAR(*got->cost_usd, *want->cost_usd, 1e-12) << c.what;
    }
  }
}

TEST(ResponsesEvents, FinishingEvents) {
  struct Case {
    const char* what;
    std::string event;
    StreamEvent expected;
  };
  const std::vector<Case> cases = {
      {"completed without usage", R"({"type":"response.completed","response":{"id":"r"}})", done()},
      {"usage that is not an object", R"({"type":"response.completed","response":{"usage":[]}})", done()},
      {"incomplete finishes like completed", R"({"type":"response.incomplete","response":{"usage":{"input_tokens":3}}})",
       done(3, 0, std::nullopt)},
      {"failed with a message", R"({"type":"response.failed","response":{"error":{"message":"Quota"}}})", error("Quota")},
      {"failed without one", R"({"type":"response.failed","response":{}})", error("The response failed.")},
      {"error with a top-level message", R"({"type":"error","message":"top","error":{"message":"inner"}})", error("top")},
      {"error with only error.message", R"({"type":"error","error":{"message":"inner"}})", error("inner")},
      {"error with neither", R"({"type":"error","message":1})", error("The provider reported an error.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(feed_responses(provider(ResponsesFlavour::OpenAi), "m", {c.event}), Events{c.expected}) << c.what;
  }
}

TEST(ResponsesEvents, ARefusalWithoutTextIsAnError) {
  auto refusal_delta = [](std::string_view text) {
    return R"({"type":"response.refusal.delta","delta":")" + std::string(text) + R"("})";
  };
  auto refusal_done = [](std::string_view text) {
    return R"({"type":"response.refusal.done","refusal":")" + std::string(text) + R"("})";
  };
  const std::string completed = R"({"type":"response.completed","response":{"usage":{"input_tokens":5}}})";
  struct Case {
    const char* what;
    std::vector<std::string> stream;
    Events expected;
  };
  const std::vector<Case> cases = {
      {"the whole text of the done event wins over the parts",
       {added("message"), refusal_delta("I can't"), refusal_delta(" help"), refusal_done("I can't help with that."),
        completed},
       {error("I can't help with that.")}},
      {"without a done event the parts are joined",
       {refusal_delta("I can't"), refusal_delta(" help."), completed}, {error("I can't help.")}},
      {"an empty done event leaves the parts", {refusal_delta("No."), refusal_done(""), completed}, {error("No.")}},
      {"an incomplete response refuses too", {refusal_done("No."), R"({"type":"response.incomplete","response":{}})"},
       {error("No.")}},
      {"a refusal after some text finishes with the text", {output_text_delta("Partly"), refusal_done("No."), completed},
       {delta("Partly"), done(5, 0, std::nullopt)}},
      {"text before a search no longer counts after the reset",
       {output_text_delta("Let me look."), added("web_search_call"), added("message"), refusal_done("No."), completed},
       {delta("Let me look."), searching(), reset(), error("No.")}},
      {"an empty refusal is no answer to show", {refusal_delta(""), refusal_done(""), completed},
       {done(5, 0, std::nullopt)}},
      {"a refusal that is not a string is not read",
       {R"({"type":"response.refusal.done","refusal":7})", R"({"type":"response.refusal.delta","delta":null})", completed},
       {done(5, 0, std::nullopt)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(feed_responses(provider(ResponsesFlavour::OpenRouter), "unpriced", c.stream), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace ramifex::providers

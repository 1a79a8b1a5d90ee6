#include <gtest/gtest.h>

#include <string>

#include "core/providers/anthropic.hpp"

namespace ramifex::providers {
namespace {

using model::Turn;

engine::TurnRequest claude_request() {
  return engine::TurnRequest{
      "t_abcdefghijkl",
      "claude-opus-4-6",
      "Be brief.",
      {Turn{Turn::User{"Hi"}}, Turn{Turn::Assistant{"Hello"}},
       Turn{Turn::Context{"Document \"a.txt\"", "", "a-0123456789abcdef"}},
       Turn{Turn::Context{"Notes", "one\ntwo", std::nullopt}}, Turn{Turn::User{"Next"}},
       Turn{Turn::User{"And \"more\""}}},
      false};
}

TEST(AnthropicRequest, SendsTheExactBytes) {
  HttpRequest request = anthropic_request("http://127.0.0.1:9", "sk-ant-1", claude_request());
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://127.0.0.1:9/v1/messages");
  ASSERT_EQ(request.headers.size(), 3u);
  EXPECT_EQ(request.headers[0].name, "x-api-key");
  EXPECT_EQ(request.headers[0].value, "sk-ant-1");
  EXPECT_EQ(request.headers[1].name, "anthropic-version");
  EXPECT_EQ(request.headers[1].value, "2026-10-21");
  EXPECT_EQ(request.headers[2].name, "content-type");
  EXPECT_EQ(request.headers[2].value, "application/json");
  EXPECT_EQ(request.body,
            R"({"max_tokens":32000,"messages":[{"content":"Hi","role":"user"},)"
            R"({"content":"Hello","role":"assistant"},)"
            R"({"content":"<context label=\"Document \"a.txt\"\">\n\u0001att:a-0123456789abcdef:a.txt\u0001\n</context>","role":"user"},)"
            R"({"content":"<context label=\"Notes\">\none\ntwo\n</context>","role":"user"},)"
            R"({"content":"Next","role":"user"},{"content":"And \"more\"","role":"user"}],)"
            R"("model":"claude-opus-4-6","stream":true,"system":"Be brief.",)"
            R"("tools":[{"max_uses":5,"name":"web_search","type":"web_search_20260209"}]})");
}

TEST(AnthropicRequest, SendsAnEmptySystemPromptAndTitleRequestsAlike) {
  engine::TurnRequest request{"title-t_abcdefghijkl", "claude-3-5-sonnet", "", {Turn{Turn::User{"x"}}}, true};
  EXPECT_EQ(anthropic_request("http://h", "k", request).body,
            R"({"max_tokens":32000,"messages":[{"content":"x","role":"user"}],"model":"claude-3-5-sonnet",)"
            R"("stream":true,"system":"","tools":[{"max_uses":5,"name":"web_search","type":"web_search_20250305"}]})");
}

TEST(AnthropicRequest, ReplacesInvalidUtf8InsteadOfFailing) {
  engine::TurnRequest request{"t", "m", "", {Turn{Turn::User{"a\xff" "b"}}}, false};
  EXPECT_NE(anthropic_request("http://h", "k", request).body.find("a\xEF\xBF\xBD" "b"), std::string::npos);
}

TEST(WebSearchToolType, FollowsTheModelVersion) {
  struct Case {
    std::string model;
    std::string_view type;
  };
  const std::string_view older = kWebSearchToolOlder;
  const std::string_view newer = kWebSearchToolNewer;
  const std::vector<Case> cases = {
      {"claude-3-5-sonnet", older},
      {"claude-3-opus-20240229", older},
      {"claude-0-x", older},
      {"claude-+3-x", older},
      {"claude-opus-4-5", older},
      {"claude-haiku-4-6", older},
      {"claude-sonnet-4-20250514", older},
      {"claude-opus-4", older},
      {"claude-opus", older},
      {"claude-opus-4-6", newer},
      {"claude-sonnet-4-7", newer},
      {"claude-opus-4-+6", newer},
      {"claude-opus-4-06", newer},
      {"claude-opus-4-10", newer},
      {"claude-opus-4-100", older},  // three characters: not a minor version
      {"claude-opus-5", newer},
      {"claude-haiku-5-5", newer},
      {"claude-opus-x-9", older},    // a major that is not a number counts as 0
      {"claude-opus-3-9", older},
      {"claude-4294967296-1", older},  // too big for 32 bits: not a number, so the generation test passes by
      {"claude-opus-4294967295", newer},
      {"gpt-4o", newer},
      {"", newer},
      {"claude-", older},
  };
  for (const Case& c : cases) EXPECT_EQ(web_search_tool_type(c.model), c.type) << c.model;
}

}  // namespace
}  // namespace ramifex::providers

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/providers/header_value.hpp"
#include "core/providers/provider_errors.hpp"

namespace ramifex::providers {
namespace {

TEST(HttpErrorMessage, WordsEachStatusAndBody) {
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const std::string long_detail(400, 'x');
  const std::vector<Case> cases = {
      {401, "{\"error\":\"nope\"}", "Anthropic rejected the API key. Check it in Models & keys."},
      {403, "anything", "Anthropic rejected the API key. Check it in Models & keys."},
      {402, "", "Anthropic says the account is out of credit."},
      {429, "{\"error\":{\"message\":\"slow down\"}}",
       "Anthropic is rate limiting requests. Try again in a moment."},
      {500, "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}",
       "Anthropic error 500: Overloaded"},
      {500, "{\"error\":\"plain string\"}", "Anthropic error 500: plain string"},
      {500, "", "Anthropic error 500: "},
      {502, "<html>bad gateway</html>", "Anthropic error 502: <html>bad gateway</html>"},
      {500, "{\"error\":{\"message\":42}}", "Anthropic error 500: {\"error\":{\"message\":42}}"},
      {500, "{\"error\":{\"code\":1}}", "Anthropic error 500: {\"error\":{\"code\":1}}"},
      {500, "[\"error\"]", "Anthropic error 500: [\"error\"]"},
      {404, "{\"message\":\"top-level only\"}", "Anthropic error 404: {\"message\":\"top-level only\"}"},
      {204, "", "Anthropic error 204: "},
      {500, long_detail, "Anthropic error 500: " + std::string(300, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http_error_message(kAnthropicName, c.status, c.body), c.expected)
        << c.status << " " << c.body;
  }
}

TEST(HttpErrorMessage, ReadsTheTrueReasonOfA403OrA429) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    ForbiddenMeans forbidden;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a 403 that is not about the key shows the service's reason", 403,
       R"({"error":{"code":403,"message":"Input was flagged by moderation"}})", ForbiddenMeans::ServiceRefusal,
       "OpenRouter error 403: Input was flagged by moderation"},
      {"a 401 still rejects the key", 401, "{}", ForbiddenMeans::ServiceRefusal,
       "OpenRouter rejected the API key. Check it in Models & keys."},
      {"an empty balance by its code", 429, R"({"error":{"code":"insufficient_quota","type":"other"}})",
       ForbiddenMeans::RejectedKey, "OpenRouter says the account is out of credit."},
      {"an empty balance by its type", 429, R"({"error":{"code":null,"type":"insufficient_quota"}})",
       ForbiddenMeans::ServiceRefusal, "OpenRouter says the account is out of credit."},
      {"any other 429 is rate limiting", 429, R"({"error":{"code":"rate_limit_exceeded","type":"requests"}})",
       ForbiddenMeans::ServiceRefusal, "OpenRouter is rate limiting requests. Try again in a moment."},
      {"the word elsewhere in the body is no sign", 429, R"({"error":{"message":"insufficient_quota"}})",
       ForbiddenMeans::ServiceRefusal, "OpenRouter is rate limiting requests. Try again in a moment."},
      {"a body that is not JSON", 429, "insufficient_quota", ForbiddenMeans::ServiceRefusal,
       "OpenRouter is rate limiting requests. Try again in a moment."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http_error_message(kOpenRouterName, c.status, c.body, c.forbidden), c.expected) << c.what;
  }
}

TEST(HttpErrorMessage, CutsTheDetailAtScalarValuesNotBytes) {
  std::string detail;
  for (int i = 0; i < 301; ++i) detail += "\xc3\xa9";  // é, two bytes each
  std::string message = http_error_message(kOpenAiName, 500, detail);
  std::string expected_detail;
  for (int i = 0; i < 300; ++i) expected_detail += "\xc3\xa9";
  EXPECT_EQ(message, "OpenAI error 500: " + expected_detail);
}

TEST(ProviderPrefix, IsAddedUnlessTheTextAlreadyBeginsWithTheName) {
  EXPECT_EQ(prefix_with_provider("Anthropic", "Overloaded"), "Anthropic: Overloaded");
  EXPECT_EQ(prefix_with_provider("Anthropic", "Anthropic reported an error."), "Anthropic reported an error.");
  EXPECT_EQ(prefix_with_provider("OpenAI", "OpenAIX trouble"), "OpenAIX trouble");
  EXPECT_EQ(prefix_with_provider("OpenRouter", ""), "OpenRouter: ");
}

TEST(MaskKey, ReplacesEveryOccurrence) {
  EXPECT_EQ(mask_key("bad key sk-1 and sk-1 again", "sk-1"), "bad key [key] and [key] again");
  EXPECT_EQ(mask_key("sk-1sk-1", "sk-1"), "[key][key]");
  EXPECT_EQ(mask_key("no key here", "sk-1"), "no key here");
  EXPECT_EQ(mask_key("text stays", ""), "text stays");
}

TEST(ErrorMessageField, PrefersWhatWasFoundThenErrorMessage) {
  auto event = nlohmann::json::parse(R"({"error":{"message":"inner"}})");
  EXPECT_EQ(error_message_field(std::string("found"), event), "found");
  EXPECT_EQ(error_message_field(std::nullopt, event), "inner");
  EXPECT_EQ(error_message_field(std::nullopt, nlohmann::json::parse(R"({"error":{"message":7}})")), std::nullopt);
  EXPECT_EQ(error_message_field(std::nullopt, nlohmann::json::parse(R"({"error":"flat"})")), std::nullopt);
  EXPECT_EQ(error_message_field(std::nullopt, nlohmann::json::parse("[]")), std::nullopt);
}

TEST(HeaderValue, RefusesControlCharactersOtherThanTabAndDel) {
  struct Case {
    std::string value;
    bool sendable;
  };
  const std::vector<Case> cases = {
      {"sk-ant-abc123", true},
      {"", true},
      {"with\ttab", true},
      {"caf\xc3\xa9", true},
      {"line\nbreak", false},
      {"carriage\rreturn", false},
      {"key\r\nX-Injected: 1", false},
      {std::string("nul\0byte", 8), false},
      {"bell\x07", false},
      {"del\x7f", false},
      {"unit\x1f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_sendable_header_value(c.value), c.sendable) << c.value;
}

}  // namespace
}  // namespace ramifex::providers

/*
 * Pins context_window_for to a table: Claude Code and Anthropic references get one size for any
 * model, and other references are judged by how the model name begins.
 */
#include "core/providers/model_defaults.hpp"

#include <gtest/gtest.h>

namespace ramifex::providers {
namespace {

TEST(ContextWindow, ByProviderThenByModelPrefix) {
  struct Case {
    const char* ref;
    std::optional<std::uint32_t> tokens;
  };
  // The split is at the first colon, so "x:gpt-5:y" still yields 400000. Unknown or empty
  // providers are matched by model too, and case matters.
  const Case cases[] = {
      {"claude-code:opus", 200000},        {"anthropic:anything-at-all", 200000},
      {"openai:gpt-5-mini", 400000},       {"codex:gpt-5.5", 400000},
      {"openai:gpt-4.1-nano", 1047576},    {"codex:o3", 200000},
      {"openai:o4-mini", 200000},          {"openai:gpt-4o", std::nullopt},
      {"openai:o1", std::nullopt},         {"openrouter:o", std::nullopt},
      {"no colon at all", std::nullopt},   {"codex:GPT-5", std::nullopt},
      {"openai:o3:extra", 200000},         {"x:gpt-5:y", 400000},
      {"claude:opus", std::nullopt},       {":gpt-5", 400000},
  };
  for (const Case& c : cases) EXPECT_EQ(context_window_for(c.ref), c.tokens) << c.ref;
}

}  // namespace
}  // namespace ramifex::providers

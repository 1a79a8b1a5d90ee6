#include "core/providers/model_defaults.hpp"

#include <gtest/gtest.h>

namespace ramifex::providers {
namespace {

TEST(ContextWindowFor, ByProviderThenByModelBeginning) {
  struct Case {
    const char* reference;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"claude-code:opus", 200000},
      {"anthropic:anything-at-all", 200000},
      {"anthropic:", 200000},
      {"openai:gpt-5", 400000},
      {"codex:gpt-5-mini", 400000},
      {"openai:gpt-4.1-nano", 1047576},
      {"codex:o3", 200000},
      {"openai:o4-mini", 200000},
      {"openai:gpt-4o", std::nullopt},
      {"openai:o1", std::nullopt},
      {"codex:o", std::nullopt},
      {"codex:", std::nullopt},
      {"codex:GPT-5", std::nullopt},
      {"gpt-5", std::nullopt},
      {"openrouter:gpt-5:free", 400000},
      {"codex:x:gpt-5", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(context_window_for(c.reference), c.expected) << c.reference;
  }
}

}  // namespace
}  // namespace ramifex::providers

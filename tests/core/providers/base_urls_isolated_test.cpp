// Changes the process environment, so it runs as a program of its own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "core/providers/base_urls.hpp"

namespace ramifex::providers {
namespace {

TEST(BaseUrlSetting, TheVariableReplacesThePublicAddressUnlessEmpty) {
  unsetenv("RAMIFEX_ANTHROPIC_BASE_URL");
  setenv("RAMIFEX_OPENAI_BASE_URL", "", 1);
  setenv("RAMIFEX_OPENROUTER_BASE_URL", "http://127.0.0.1:8080/api/v1", 1);
  EXPECT_EQ(base_url_setting("anthropic"), "https://api.anthropic.com");
  EXPECT_EQ(base_url_setting("openai"), "https://api.openai.com/v1");
  EXPECT_EQ(base_url_setting("openrouter"), "http://127.0.0.1:8080/api/v1");
  EXPECT_EQ(base_url_setting("codex"), "");
  setenv("RAMIFEX_ANTHROPIC_BASE_URL", "http://127.0.0.1:9", 1);
  EXPECT_EQ(base_url_setting("anthropic"), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace ramifex::providers

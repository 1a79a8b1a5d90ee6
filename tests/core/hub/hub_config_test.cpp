/*
 * Covers what the app hands the hub at start-up: hub_config_from_environment turns variables and a
 * HubSetup into a HubConfig, and initial_hub_entries supplies the rows to show before the checks
 * have answered. The environment is an object filled by the test, not the process's own.
 */
#include "app/hub_config.hpp"

#include <gtest/gtest.h>

#include "core/providers/echo_provider.hpp"

namespace ramifex::app {
namespace {

TEST(HubConfig, BaseAddressesComeFromTheStartUpEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> variables;
    hub::BaseUrlOverrides expected;
  };
  // An empty variable counts as unset. Set addresses are passed on unchanged, trailing slash
  // included, and the Codex variable produces no override.
  const std::vector<Case> cases = {
      {"unset", {}, {}},
      {"empty", {{"RAMIFEX_ANTHROPIC_BASE_URL", ""}, {"RAMIFEX_OPENAI_BASE_URL", ""}}, {}},
      {"set",
       {{"RAMIFEX_ANTHROPIC_BASE_URL", "http://127.0.0.1:1/a"},
        {"RAMIFEX_OPENAI_BASE_URL", "http://127.0.0.1:2/v1/"},
        {"RAMIFEX_OPENROUTER_BASE_URL", "http://127.0.0.1:3"},
        {"RAMIFEX_CODEX_BASE_URL", "http://ignored"}},
       {{"anthropic", "http://127.0.0.1:1/a"}, {"openai", "http://127.0.0.1:2/v1/"}, {"openrouter", "http://127.0.0.1:3"}}},
  };
  for (const Case& c : cases) {
    rt::Environment environment;
    for (const auto& [name, value] : c.variables) environment.set(name, value);
    hub::HubConfig config = hub_config_from_environment(
        environment, HubSetup{"/cache/cli-scratch", "/data/codex-home", std::filesystem::path(""), std::nullopt});
    EXPECT_EQ(config.base_urls, c.expected) << c.name;
    EXPECT_EQ(config.scratch_folder, "/cache/cli-scratch");
    EXPECT_EQ(config.codex_home, "/data/codex-home");
    EXPECT_EQ(config.claude_program, std::filesystem::path("")) << "a set, empty override is handed on";
    // An absent override must stay distinguishable from the empty path above, so nullopt is not
    // turned into a path.
    EXPECT_EQ(config.codex_program, std::nullopt);
    EXPECT_EQ(config.debug, providers::kDebugProvidersOn);
    EXPECT_TRUE(config.cli_context);
  }
}

TEST(HubConfig, InitialRowsAreStillChecking) {
  std::vector<providers::HubEntry> rows = initial_hub_entries(false);
  ASSERT_EQ(rows.size(), 5u);
  // Both arrays are indexed alongside the rows, so the order of the rows is part of what is
  // checked.
  const char* ids[] = {"claude-code", "codex", "anthropic", "openai", "openrouter"};
  const char* labels[] = {"Claude Code", "Codex", "Anthropic API", "OpenAI API", "OpenRouter"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].status.id, ids[i]);
    // A row still being checked has the state Error; only its detail text tells it from a real
    // failure.
    EXPECT_EQ(rows[i].status.state, providers::ProviderState::Error);
    EXPECT_EQ(rows[i].status.detail, std::string("Still checking ") + labels[i] + ". Try again in a moment.");
    EXPECT_TRUE(rows[i].status.models.empty());
    EXPECT_FALSE(rows[i].provider);
  }
  std::vector<providers::HubEntry> with_echo = initial_hub_entries(true);
  ASSERT_EQ(with_echo.size(), 6u);
  // With the flag set, the echo row comes last and is ready at once with a provider, since it has
  // nothing to wait for.
  EXPECT_EQ(with_echo.back().status.id, "echo");
  EXPECT_EQ(with_echo.back().status.state, providers::ProviderState::Ready);
  EXPECT_TRUE(with_echo.back().provider);
}

}  // namespace
}  // namespace ramifex::app

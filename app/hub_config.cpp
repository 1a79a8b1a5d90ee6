/*
 * Builds what the hub needs at start-up: its configuration and the provider rows shown before the
 * first check. The configuration takes over the set-up values by move and then adds address
 * overrides, found in the environment through a fixed table that pairs a provider id with a
 * variable name.
 */
#include "app/hub_config.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/version.hpp"
#include "core/providers/base_urls.hpp"
#include "core/providers/echo_provider.hpp"

namespace ramifex::app {
namespace {

struct BaseUrlVariable {
  std::string_view id;
  std::string_view variable;
};
constexpr BaseUrlVariable kBaseUrlVariables[] = {
    {"anthropic", providers::kAnthropicBaseUrlVariable},
    {"openai", providers::kOpenAiBaseUrlVariable},
    {"openrouter", providers::kOpenRouterBaseUrlVariable},
};

std::string still_checking_detail(std::string_view label) {
  return fmt::format("Still checking {}. Try again in a moment.", label);
}

}  // namespace

hub::HubConfig hub_config_from_environment(const rt::Environment& environment, HubSetup setup) {
  hub::HubConfig config{
      .scratch_folder = std::move(setup.scratch_folder),
      .codex_home = std::move(setup.codex_home),
      .claude_program = std::move(setup.claude_program),
      .codex_program = std::move(setup.codex_program),
      .base_urls = {},
      .codex_launcher = nullptr,
      .client_version = kVersion,
      .debug = providers::kDebugProvidersOn,
      .cli_context = providers::application_cli_context,
  };
  for (const BaseUrlVariable& entry : kBaseUrlVariables) {
    std::optional<std::string_view> value = environment.get(entry.variable);
    // An empty variable counts as unset: the provider gets no entry in `base_urls`, not an empty
    // address.
    if (value && !value->empty()) config.base_urls.emplace(entry.id, *value);
  }
  return config;
}

std::vector<providers::HubEntry> initial_hub_entries(bool debug) {
  std::vector<providers::HubEntry> entries;
  for (const providers::ProviderDescriptor& row : providers::provider_table()) {
    // Debug rows of the table are left out whatever `debug` says; the flag below alone decides
    // whether the echo entry appears, and it then comes last.
    if (row.kind == providers::ProviderKind::Debug) continue;
    entries.push_back({providers::new_provider_status(row.id, providers::ProviderState::Error,
                                                      still_checking_detail(row.label), {}),
                       nullptr});
  }
  if (debug) entries.push_back(providers::echo_entry());
  return entries;
}

}  // namespace ramifex::app

#pragma once
// The hub's part of set-up: its configuration from the start-up environment and the values
// set-up resolved, and the provider list shown until the first check has ended.
#include <filesystem>
#include <optional>
#include <vector>

#include "core/hub/hub.hpp"
#include "core/providers/provider_status.hpp"
#include "core/rt/environment.hpp"

namespace ramifex::app {

// What set-up resolves before it builds the hub.
struct HubSetup {
  std::filesystem::path scratch_folder;                 // cache folder / "cli-scratch"
  std::filesystem::path codex_home;                     // local data folder / "codex-home"
  std::optional<std::filesystem::path> claude_program;  // RAMIFEX_CLAUDE_BIN when set
  std::optional<std::filesystem::path> codex_program;   // RAMIFEX_CODEX_BIN when set
};

// The set-up values, the base-address overrides ("RAMIFEX_ANTHROPIC_BASE_URL",
// "RAMIFEX_OPENAI_BASE_URL", "RAMIFEX_OPENROUTER_BASE_URL" when set and not empty), no Codex
// launcher override, the application's version, this build's debug switch and the
// application's command-line context.
hub::HubConfig hub_config_from_environment(const rt::Environment& environment, HubSetup setup);

// The five "Still checking {}. Try again in a moment." rows in table order, then the echo row
// when `debug` is on.
std::vector<providers::HubEntry> initial_hub_entries(bool debug);

}  // namespace ramifex::app

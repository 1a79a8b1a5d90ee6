#pragma once
// The command-line agents' part of a refresh: from a sign-in check to the agent's hub entry,
// keeping the hub's handle on the agent while its program stays the same, and stopping an
// agent that was replaced, uninstalled or signed out (never one whose check merely failed).
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "core/hub/hub.hpp"
#include "core/providers/cli_status.hpp"
#include "core/rt/environment.hpp"

namespace ramifex::hub {

// The Claude Code entry for its check: ready with opus, sonnet and haiku and the provider.
providers::HubEntry claude_code_entry(Hub& hub, const providers::CliCheck& check);

// The Codex entry for its check: when ready, the provider's model list, probed within the
// hub's check limit. `environment` is the one the check ran in (CODEX_HOME, HOME).
providers::HubEntry codex_entry(Hub& hub, const providers::CliCheck& check, const rt::Environment& environment);

// The user's own Codex folder: "CODEX_HOME" when set and not empty, else ".codex" in the home
// folder ("HOME", else the password database). No usable home folder: the sentence to show.
std::expected<std::filesystem::path, std::string> user_codex_folder(const rt::Environment& environment);

inline constexpr std::string_view kNoHomeFolder =
    "Couldn't find your home folder, so can't find Codex's sign-in. Set HOME or CODEX_HOME.";

}  // namespace ramifex::hub

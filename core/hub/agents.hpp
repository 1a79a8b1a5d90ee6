#pragma once
// The command-line agents' part of a refresh: from a sign-in check to the agent's hub entry,
// keeping the hub's handle on the agent while its program stays the same, and stopping an
// agent that was replaced, uninstalled or signed out (never one whose check merely failed).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/hub/hub.hpp"
#include "core/providers/cli_status.hpp"
#include "core/rt/environment.hpp"

namespace ramifex::hub {

inline constexpr std::string_view kNoHomeFolder =
    "Couldn't find your home folder, so can't find Codex's sign-in. Set HOME or CODEX_HOME.";

// The Claude Code entry for its check: when ready, opus, sonnet and haiku with the provider.
// `context` is the one the check ran in; a new provider's children run in it too.
providers::HubEntry claude_code_entry(Hub& hub, const providers::CliCheck& check,
                                      const providers::CliContext& context);

// The Codex entry for its check: when ready, the provider's model list, probed within the
// hub's check limit. A failed probe keeps the provider in the entry, so threads that already
// use a Codex model can still try to reply.
providers::HubEntry codex_entry(Hub& hub, const providers::CliCheck& check, const providers::CliContext& context);

// The user's own Codex folder: "CODEX_HOME" when set and not empty, else ".codex" in the home
// folder ("HOME", else the password database). No usable home folder: the sentence to show.
std::expected<std::filesystem::path, std::string> user_codex_folder(const rt::Environment& environment);

}  // namespace ramifex::hub

#pragma once
// Whether Claude Code and Codex are installed and signed in, from their own status commands.
// A check never fails: every problem is a state with a sentence for the user.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/providers/cli_run.hpp"
#include "core/providers/provider_status.hpp"

namespace ramifex::providers {

// Variables that would switch an agent to API-key mode, removed from its status check.
inline constexpr std::string_view kClaudeRemovedVariables[] = {
    "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDECODE"};
inline constexpr std::string_view kCodexStatusRemovedVariables[] = {"OPENAI_API_KEY", "CODEX_API_KEY"};

struct CliCheck {
  std::string detail;                        // empty when ready
  std::optional<std::filesystem::path> path;  // the program tried; none when not located
  ProviderState state = ProviderState::Error;
  bool operator==(const CliCheck&) const = default;
};

// "{label} isn't installed. Models & keys shows how to install it, then press Check again."
std::string not_installed_detail(std::string_view label);
// "{label} isn't signed in. Sign in from Models & keys."
std::string signed_out_detail(std::string_view label);
// "Couldn't check {label}: {reason}. Press Check again."
std::string check_failed_detail(std::string_view label, std::string_view reason);
inline constexpr std::string_view kUnreadableOutputReason = "unreadable output";

// `override_program` is RAMIFEX_CLAUDE_BIN / RAMIFEX_CODEX_BIN, used as given; otherwise the
// program is searched for. Blocking for up to the context's limit.
CliCheck check_claude_login(const std::optional<std::filesystem::path>& override_program,
                            const CliContext& context);
CliCheck check_codex_login(const std::optional<std::filesystem::path>& override_program,
                           const CliContext& context);

}  // namespace ramifex::providers

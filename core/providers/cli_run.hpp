#pragma once
// Runs a command-line agent's short commands (the sign-in status) under a time limit: stdin on
// /dev/null, both outputs read to their end on threads of their own, PATH from the login shell
// and the API-key variables removed. Every failure is a reason text, never an exception.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/rt/environment.hpp"

namespace ramifex::providers {

inline constexpr auto kCliLimit = std::chrono::seconds(10);

// Reasons, shown inside "Couldn't check {}: {}. Press Check again."
std::string couldnt_start_reason(std::string_view kind_word);  // "couldn't start it ({})"
std::string couldnt_wait_reason(std::string_view kind_word);   // "couldn't wait for it ({})"
inline constexpr std::string_view kTookTooLongReason = "it took too long to answer";
// How a program ended without success: "it exited with code {}", or "it stopped unexpectedly"
// when a signal ended it (no exit code).
std::string exit_code_reason(std::optional<int> exit_code);

// What a program that ran and exited gave.
struct CliOutput {
  std::string stdout_text;  // decoded as UTF-8, invalid sequences replaced
  std::string stderr_text;
  std::optional<int> exit_code;  // none when a signal ended it
  bool success = false;          // exited normally with code 0
  bool operator==(const CliOutput&) const = default;
};

// The program file does not exist.
struct CliNotFound {
  bool operator==(const CliNotFound&) const = default;
};
using CliRunFailure = std::variant<CliNotFound, std::string>;

// Where the application runs its agents' commands: its start-up environment and its login-shell
// PATH, within 10 s. Tests give their own.
struct CliContext {
  rt::Environment environment;
  std::optional<std::string> login_path;
  std::chrono::milliseconds limit = kCliLimit;
};
// The application's context; the first call waits for the login-shell probe.
CliContext application_cli_context();

// Blocks for up to the limit (on the blocking pool, never the GUI thread). A program still
// running at the limit is killed and reaped.
std::expected<CliOutput, CliRunFailure> run_cli_with_timeout(
    const std::filesystem::path& program, std::vector<std::string> args,
    std::span<const std::string_view> removed, const CliContext& context);

}  // namespace ramifex::providers

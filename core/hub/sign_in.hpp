#pragma once
// Interactive sign-in to a command-line agent: its own sign-in command runs as a child in a
// process group of its own, the address of its sign-in page is handed on once, and the sign-in
// ends when the program exits, a status check finds the user signed in, the user cancels, or
// the limit passes. A success checks every provider again.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/hub/hub.hpp"
#include "core/hub/sign_in_output.hpp"
#include "core/model/io_error.hpp"
#include "core/providers/cli_status.hpp"
#include "core/rt/child_process.hpp"

namespace ramifex::hub {

using SignInCheck = providers::CliCheck (*)(const std::optional<std::filesystem::path>&,
                                            const providers::CliContext&);

// How one agent signs in.
struct SignInSpec {
  std::string_view program_name;
  std::vector<std::string> arguments;
  std::span<const std::string_view> removed;  // variables the child must not inherit
  SignInCheck check;                          // given the located program as its override
};

// "claude-code" and "codex"; none for every other id.
std::optional<SignInSpec> sign_in_spec(std::string_view provider);

struct SignInLimits {
  std::chrono::milliseconds whole{600'000};
  std::chrono::milliseconds first_check{3'000};  // after the start
  std::chrono::milliseconds check_every{3'000};  // from the start of one check to the next
  std::chrono::milliseconds drain{1'000};        // reading what is left after the exit
  std::chrono::milliseconds exit_grace{5'000};   // for the program once the user is signed in
  // BROWSER for the program: a command that opens the page outside the sign-in's process
  // group, so stopping the sign-in never closes the browser. None: the inherited value.
  std::optional<std::string> browser;
  // The clock the whole limit is measured on. A test moves a clock of its own on to end the
  // sign-in by its limit after a moment of its choosing, however slow the machine.
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
};

// Starts the program in a group of its own with stdin on /dev/null and both outputs piped;
// PATH from the context's login shell, the row's variables removed.
std::expected<rt::Child, model::IoError> spawn_sign_in(const std::filesystem::path& program, const SignInSpec& spec,
                                                       const providers::CliContext& context,
                                                       const std::optional<std::string>& browser);

// Kills the group the child leads, then the child, unless it was reaped, and waits for it.
void stop_sign_in_child(rt::Child& child);

// Blocking for as long as the sign-in runs (up to the whole limit, then the refresh): never on
// the GUI thread. The refreshed list, or the sentence for the user; a cancelled sign-in is a
// success.
std::expected<std::vector<providers::ProviderStatus>, std::string> run_sign_in(Hub& hub, std::string_view provider,
                                                                              SignInEvents& events,
                                                                              const SignInLimits& limits);

}  // namespace ramifex::hub

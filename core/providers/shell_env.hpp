#pragma once
// The user's login-shell PATH, asked of the shell once per process and kept (a failed answer
// too): the folders searched first for the command-line agents, and the PATH of every child
// process of the agents.
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/rt/environment.hpp"

namespace ramifex::providers {

inline constexpr std::string_view kPathStartMarker = "__RAMIFEX_PATH_START__";
inline constexpr std::string_view kPathEndMarker = "__RAMIFEX_PATH_END__";
// What the shell runs: PATH between the two markers, so start-up banners can be told apart.
inline constexpr std::string_view kLoginShellCommand =
    R"(printf "%s%s%s" __RAMIFEX_PATH_START__ "$PATH" __RAMIFEX_PATH_END__)";
inline constexpr auto kLoginShellLimit = std::chrono::seconds(5);

// The text between the first start marker and the first end marker after it; none when either
// is missing or nothing stands between them.
std::optional<std::string> path_between_markers(std::string_view output);

// Runs `shell` once with `flag` and the command, as leader of a new session with stdin and
// stderr on /dev/null. None when it cannot start, prints no marked PATH, or has not exited
// within `limit` (it is then killed with its whole process group).
std::optional<std::string> login_shell_path(const std::string& shell, std::string_view flag,
                                            const rt::Environment& environment,
                                            std::chrono::milliseconds limit = kLoginShellLimit);

// $SHELL (else "/bin/sh") of `environment` with "-ilc", then with "-lc" when that gave none.
std::optional<std::string> init_login_shell_path(const rt::Environment& environment,
                                                 std::chrono::milliseconds limit = kLoginShellLimit);

// The application's login-shell PATH. The first use runs the probe (seconds, never on the GUI
// thread) and every other use waits for it; later uses answer at once.
const std::optional<std::string>& cached_login_shell_path();

// The environment of an agent's child process: `base` with PATH set to `login_path` when there
// is one, and `removed` taken out, in that order.
rt::Environment agent_environment(const rt::Environment& base,
                                  const std::optional<std::string>& login_path,
                                  std::span<const std::string_view> removed);

}  // namespace ramifex::providers

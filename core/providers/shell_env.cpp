/*
 * Finds the PATH a login shell would set and applies it to child environments.
 * init_login_shell_path picks the shell and tries two flags; each try spawns the shell, collects
 * its output on a separate thread and cuts the PATH out from between two markers.
 * cached_login_shell_path keeps one outcome for the whole process.
 */
#include "core/providers/shell_env.hpp"

#include <mutex>

#include "core/rt/child_process.hpp"
#include "core/rt/oneshot.hpp"
#include "core/rt/task.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::providers {

namespace {

constexpr std::string_view kDefaultShell = "/bin/sh";
constexpr auto kShellPollInterval = std::chrono::milliseconds(20);

}  // namespace

std::optional<std::string> path_between_markers(std::string_view output) {
  const auto start = output.find(kPathStartMarker);
  if (start == std::string_view::npos) return std::nullopt;
  // With "hi" before the start marker and "/bin" between the two, start is 2, the 22-byte marker
  // puts from at 24, end is 28, and "/bin" comes back.
  const auto from = start + kPathStartMarker.size();
  const auto end = output.find(kPathEndMarker, from);
  if (end == std::string_view::npos || end == from) return std::nullopt;
  return std::string(output.substr(from, end - from));
}

std::optional<std::string> login_shell_path(const std::string& shell, std::string_view flag,
                                            const rt::Environment& environment,
                                            std::chrono::milliseconds limit) {
  rt::SpawnOptions options;
  options.program = shell;
  options.args = {std::string(flag), std::string(kLoginShellCommand)};
  options.environment = environment;
  options.stdout_mode = rt::Stdio::Pipe;
  // A session of its own lets kill_group below reach what the shell started too, without touching
  // this process's group.
  options.group = rt::ProcessGroup::NewSession;
  auto child = rt::spawn_child(options);
  if (!child) return std::nullopt;

  // The reader is left to itself: a grandchild may hold the pipe open long after the shell.
  auto [sent, output] = rt::oneshot<std::string>();
  rt::spawn("login-shell-out", [out = child->take_stdout(), sent = std::move(sent)]() mutable {
    sent.send(out.read_to_end());
  });

  // Exit and output share this one deadline, so the second wait gets only the time the first left
  // over.
  const auto deadline = rt::Clock::now() + limit;
  auto status = child->wait_until(deadline, rt::CancelToken(), kShellPollInterval);
  if (!status || !*status) {
    // The kill must come first, as the wait after it has no deadline.
    child->kill_group();
    child->wait();
    return std::nullopt;
  }
  auto bytes = output.wait_until(deadline, rt::CancelToken());
  if (!bytes) return std::nullopt;
  return path_between_markers(text::decode_utf8_lossy(*bytes));
}

std::optional<std::string> init_login_shell_path(const rt::Environment& environment,
                                                 std::chrono::milliseconds limit) {
  const std::string shell(environment.get("SHELL").value_or(kDefaultShell));
  if (auto path = login_shell_path(shell, "-ilc", environment, limit)) return path;
  // This try gets a fresh limit, so two timeouts at the default take about ten seconds.
  return login_shell_path(shell, "-lc", environment, limit);
}

const std::optional<std::string>& cached_login_shell_path() {
  static std::once_flag once;
  static std::optional<std::string> path;
  std::call_once(once, [] { path = init_login_shell_path(rt::process_environment()); });
  return path;
}

rt::Environment agent_environment(const rt::Environment& base,
                                  const std::optional<std::string>& login_path,
                                  std::span<const std::string_view> removed) {
  rt::Environment environment = base;
  if (login_path) environment.set("PATH", *login_path);
  // Removal comes last, so a PATH named in `removed` goes even when login_path has just set it.
  for (std::string_view name : removed) environment.remove(name);
  return environment;
}

}  // namespace ramifex::providers

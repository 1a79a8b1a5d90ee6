#pragma once
// Child processes: started with posix_spawn (argv exactly as given, an explicit environment,
// standard streams on /dev/null or close-on-exec pipes, default signal handling, optionally a
// new session or process group), and a handle that waits, kills and reaps. A child dropped
// before it was reaped is killed and reaped in the background, so none is left a zombie.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/model/io_error.hpp"
#include "core/rt/cancel_token.hpp"
#include "core/rt/environment.hpp"
#include "core/rt/unique_fd.hpp"
#include "core/rt/wait.hpp"

namespace ramifex::rt {

enum class Stdio {
  Null,     // /dev/null
  Pipe,     // a pipe whose other end the handle holds
  Inherit,  // the application's own stream
};

enum class ProcessGroup {
  Inherit,     // stays in the application's process group
  NewGroup,    // leads a process group of its own
  NewSession,  // leads a new session (and group), with no controlling terminal
};

struct SpawnOptions {
  // The program's path; a relative one is taken against the application's working folder, never
  // the child's. No PATH search.
  std::filesystem::path program;
  std::vector<std::string> args;  // after argv[0] (the program as given), exactly as given
  Environment environment = process_environment();
  std::optional<std::filesystem::path> working_dir;
  Stdio stdin_mode = Stdio::Null;
  Stdio stdout_mode = Stdio::Null;
  Stdio stderr_mode = Stdio::Null;
  ProcessGroup group = ProcessGroup::Inherit;
};

struct ExitStatus {
  std::optional<int> code;    // when the child exited normally
  std::optional<int> signal;  // when a signal ended it

  bool success() const { return code == 0; }
  bool operator==(const ExitStatus&) const = default;
};

// The handle of a started child; safe to use from several threads at once. A child is reaped
// once (by try_wait, wait_until or wait); afterwards its pid may belong to another process, so
// no signal is sent to it any more.
class Child {
 public:
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Kill-on-drop: a child not yet reaped is killed (with its group when it leads one) and left
  // to the background reaper.
  ~Child();

  pid_t pid() const { return pid_; }

  // The parent's ends of the pipes asked for; each can be taken once.
  UniqueFd take_stdin() { return std::move(stdin_); }
  UniqueFd take_stdout() { return std::move(stdout_); }
  UniqueFd take_stderr() { return std::move(stderr_); }

  // Never waits: the exit status once the child has ended (reaping it), none while it runs.
  std::expected<std::optional<ExitStatus>, model::IoError> try_wait();
  // Looks every `poll_interval` until the child has ended, the deadline passes (none) or `stop`
  // is cancelled (none).
  std::expected<std::optional<ExitStatus>, model::IoError> wait_until(
      Clock::time_point deadline, const CancelToken& stop,
      Clock::duration poll_interval = std::chrono::milliseconds(20));
  // Blocks until the child ends. Use after a kill, which makes the wait short.
  std::expected<ExitStatus, model::IoError> wait();

  // SIGKILL to the child, unless it has been reaped already. A child that has exited but is not
  // yet reaped takes no harm.
  std::expected<void, model::IoError> kill();
  // SIGKILL to the process group the child leads, then to the child, unless it has been reaped.
  // For a child without a group of its own, the same as kill().
  std::expected<void, model::IoError> kill_group();

 private:
  friend std::expected<Child, model::IoError> spawn_child(const SpawnOptions& options);
  Child(pid_t pid, bool leads_group) : pid_(pid), leads_group_(leads_group) {}

  // With the mutex held.
  std::expected<std::optional<ExitStatus>, model::IoError> try_wait_locked();
  void abandon();

  pid_t pid_ = -1;
  bool leads_group_ = false;
  std::optional<ExitStatus> status_;  // set once reaped
  std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
};

// Starts a child. A program that cannot be executed is reported here (NotFound for a missing
// file, PermissionDenied for one without execute access, ...), never as an odd exit status.
std::expected<Child, model::IoError> spawn_child(const SpawnOptions& options);

}  // namespace ramifex::rt

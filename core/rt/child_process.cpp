/*
 * Starts children with posix_spawn and follows each one until it is reaped. spawn_child records
 * attributes and descriptor actions in a SpawnPlan, runs it, then wraps the new pid and the
 * parent's pipe ends in a Child. From there the mutex and status_ tie the methods together:
 * try_wait_locked reaps and sets status_ under one lock, and killing or dropping checks status_
 * under that same lock before signalling. A signal therefore goes only to a pid that is still
 * unreaped and so cannot have been reused.
 */
#include "core/rt/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/rt/reaper.hpp"

namespace ramifex::rt {

namespace {

using model::IoError;

// Signals whose handling a child gets back to the default, whatever the application set.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD};

// An ended child fills one field: exit(3) gives code 3 and no signal, death by SIGKILL gives
// signal 9 and no code.
ExitStatus exit_status_from(int status) {
  ExitStatus exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

// Call it straight after the failure, before anything else can overwrite errno. The posix_spawn
// family returns its error number instead, so those results go to from_errno directly.
std::unexpected<IoError> last_error() { return std::unexpected(IoError::from_errno(errno)); }

// posix_spawn's attribute and file-action objects, destroyed whatever happens.
class SpawnPlan {
 public:
  SpawnPlan() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// One standard stream of the child: a pipe whose child end is put in place of `target`,
// /dev/null, or ours. Returns the parent's end (none for /dev/null or ours).
std::expected<UniqueFd, IoError> plan_stream(SpawnPlan& plan, Stdio mode, int target,
                                             std::vector<UniqueFd>& child_ends) {
  if (mode == Stdio::Inherit) return UniqueFd();
  if (mode == Stdio::Null) {
    const int flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    const int rc = posix_spawn_file_actions_addopen(&plan.actions, target, "/dev/null", flags, 0);
    if (rc != 0) return std::unexpected(IoError::from_errno(rc));
    return UniqueFd();
  }
  auto pipe = make_pipe();
  if (!pipe) return std::unexpected(pipe.error());
  const bool child_reads = target == STDIN_FILENO;
  UniqueFd& child_end = child_reads ? pipe->read : pipe->write;
  // dup2 clears close-on-exec on the copy; the originals stay close-on-exec.
  const int rc = posix_spawn_file_actions_adddup2(&plan.actions, child_end.get(), target);
  if (rc != 0) return std::unexpected(IoError::from_errno(rc));
  // The recorded dup2 refers to this descriptor by number, so it must stay open until posix_spawn
  // has run; the caller's vector keeps it that long.
  child_ends.push_back(std::move(child_end));
  return std::move(child_reads ? pipe->write : pipe->read);
}

std::expected<void, IoError> plan_attributes(SpawnPlan& plan, ProcessGroup group) {
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (group == ProcessGroup::NewSession) flags |= POSIX_SPAWN_SETSID;
  if (group == ProcessGroup::NewGroup) flags |= POSIX_SPAWN_SETPGROUP;
  // A blocked or ignored signal stays so across exec. The empty mask and the default set undo
  // both, for instance for the SIGPIPE that prepare_process ignores.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : kDefaultSignals) sigaddset(&defaults, signal);
  int rc = posix_spawnattr_setflags(&plan.attributes, flags);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&plan.attributes, &empty);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&plan.attributes, &defaults);
  // Group 0 makes the child's own pid the group id, which is what lets kill(-pid) reach the group.
  // A new session has the same effect without this call.
  if (rc == 0 && group == ProcessGroup::NewGroup) rc = posix_spawnattr_setpgroup(&plan.attributes, 0);
  if (rc != 0) return std::unexpected(IoError::from_errno(rc));
  return {};
}

std::filesystem::path absolute_program(const std::filesystem::path& program) {
  if (program.is_absolute()) return program;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(program, error);
  // When the working folder cannot be determined, the path is used as given and posix_spawn
  // reports any failure.
  return error ? program : absolute;
}

}  // namespace

std::expected<Child, IoError> spawn_child(const SpawnOptions& options) {
  SpawnPlan plan;
  if (auto attributes = plan_attributes(plan, options.group); !attributes) {
    return std::unexpected(attributes.error());
  }
  // Closing these on return also matters for reading: while the parent held a write end, its
  // reader would never see the end of the output.
  std::vector<UniqueFd> child_ends;  // closed here once the child has its copies
  auto in = plan_stream(plan, options.stdin_mode, STDIN_FILENO, child_ends);
  if (!in) return std::unexpected(in.error());
  auto out = plan_stream(plan, options.stdout_mode, STDOUT_FILENO, child_ends);
  if (!out) return std::unexpected(out.error());
  auto err = plan_stream(plan, options.stderr_mode, STDERR_FILENO, child_ends);
  if (!err) return std::unexpected(err.error());
  if (options.working_dir) {
    const int rc = posix_spawn_file_actions_addchdir_np(&plan.actions, options.working_dir->c_str());
    if (rc != 0) return std::unexpected(IoError::from_errno(rc));
  }
  // Belt and braces over close-on-exec: a descriptor some library opened without it must not
  // leak either, or a reader of a sibling's pipe never sees its end.
  if (const int rc = posix_spawn_file_actions_addclosefrom_np(&plan.actions, 3); rc != 0) {
    return std::unexpected(IoError::from_errno(rc));
  }

  // The chdir action runs in the child before exec, so a relative path would be looked up in
  // working_dir. With the application in /work, "bin/tool" becomes "/work/bin/tool", while argv[0]
  // stays "bin/tool".
  const std::string program = absolute_program(options.program).string();
  std::string argv0 = options.program.string();
  // The pointers borrow from argv0 and options, which outlive the call. Both arrays need the
  // closing null pointer, as it is the only mark of their end.
  std::vector<char*> argv;
  argv.push_back(argv0.data());
  for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : options.environment.entries()) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &plan.actions, &plan.attributes, argv.data(),
                             envp.data());
  if (rc != 0) return std::unexpected(IoError::from_errno(rc));
  Child child(pid, options.group != ProcessGroup::Inherit);
  child.stdin_ = std::move(*in);
  child.stdout_ = std::move(*out);
  child.stderr_ = std::move(*err);
  return child;
}

// The source's pid_ becomes -1, so its destructor returns before it would touch the mutex it no
// longer has.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      leads_group_(other.leads_group_),
      status_(other.status_),
      mutex_(std::move(other.mutex_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // Must come first: it needs the old pid and the old mutex, both replaced below.
    abandon();
    pid_ = std::exchange(other.pid_, -1);
    leads_group_ = other.leads_group_;
    status_ = other.status_;
    mutex_ = std::move(other.mutex_);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

Child::~Child() { abandon(); }

void Child::abandon() {
  // This test also keeps -1 away from kill, where it would address every process the application
  // may signal.
  if (pid_ < 0) return;
  std::lock_guard lock(*mutex_);
  if (status_) return;
  if (leads_group_) ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  // SIGKILL takes effect a little later, so the child may not have ended yet. One look without
  // blocking catches the quick case; otherwise the background reaper takes over the pid.
  auto reaped = try_wait_locked();
  if (!reaped || !*reaped) reap_in_background(pid_);
  pid_ = -1;
}

std::expected<std::optional<ExitStatus>, IoError> Child::try_wait_locked() {
  // A second waitpid on a reaped child would fail with ECHILD, so later callers get the stored
  // status.
  if (status_) return status_;
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return last_error();
  if (result == 0) return std::nullopt;
  status_ = exit_status_from(status);
  return status_;
}

std::expected<std::optional<ExitStatus>, IoError> Child::try_wait() {
  std::lock_guard lock(*mutex_);
  return try_wait_locked();
}

std::expected<std::optional<ExitStatus>, IoError> Child::wait_until(Clock::time_point deadline,
                                                                     const CancelToken& stop,
                                                                     Clock::duration poll_interval) {
  while (true) {
    auto status = try_wait();
    if (!status || *status) return status;
    const auto now = Clock::now();
    if (now >= deadline || stop.cancelled()) return std::nullopt;
    // The sleep is cut to the deadline: with 50 ms left and a 20 ms interval, the looks come at
    // about 0, 20, 40 and 50 ms. The mutex is free meanwhile, so another thread can kill.
    stop.wait_until(std::min(deadline, now + poll_interval));
  }
}

std::expected<ExitStatus, IoError> Child::wait() {
  while (true) {
    // Wait for the end without reaping, so a kill from another thread meanwhile can never hit a
    // reused pid; then reap under the lock. ECHILD: another thread has reaped it already.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno != EINTR &&
        errno != ECHILD) {
      return last_error();
    }
    std::lock_guard lock(*mutex_);
    auto status = try_wait_locked();
    if (!status) return std::unexpected(status.error());
    // No status here means waitid was interrupted while the child still runs, so the loop waits
    // again.
    if (*status) return **status;
  }
}

std::expected<void, IoError> Child::kill() {
  std::lock_guard lock(*mutex_);
  if (status_) return {};
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return last_error();
  return {};
}

std::expected<void, IoError> Child::kill_group() {
  std::lock_guard lock(*mutex_);
  if (status_) return {};
  // ESRCH means the group is already gone, which is no failure. The separate signal below still
  // reaches a child that has moved to another group.
  if (leads_group_ && ::kill(-pid_, SIGKILL) != 0 && errno != ESRCH) return last_error();
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return last_error();
  return {};
}

}  // namespace ramifex::rt

/*
 * Starts real child processes, most of them small shell scripts, and checks what they receive,
 * what they write and how they end. shell() prepares the options, spawn_child starts the child,
 * and the take functions hand its pipe ends to the test. A pipe reader sees the end only once
 * every write end is closed, so tests close the child's input before they read its output, and
 * read_all_within limits how long a mistake can hang. Later tests look at the exit status or the
 * pid to see that waiting, killing and dropping a child work.
 */
#include "core/rt/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/rt/task.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::rt {
namespace {

using namespace std::chrono_literals;
using ramifex::testing::ended;
using ramifex::testing::eventually;
using ramifex::testing::proc_entry;
using ramifex::testing::reaped_by_us;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

// An upper limit for steps that should end quickly; a passing run does not use it up, so it can be
// generous for slow machines.
constexpr auto kLongWait = 60s;

// A script run by /bin/sh. In the scripts below, `sleep 1000` is a child that runs until the
// test kills it: nothing waits for its time.
SpawnOptions shell(std::string script, std::vector<std::string> args = {}) {
  SpawnOptions options;
  options.program = "/bin/sh";
  // With `sh -c` the word after the script becomes $0. The extra "sh" fills that place, so that
  // args start at $1 and "$@" is exactly args.
  options.args = {"-c", std::move(script), "sh"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return options;
}

// Reads to the end of the stream, or gives up after the limit (a writer still holds it open).
std::optional<std::string> read_all_within(const UniqueFd& fd, std::chrono::seconds limit = kLongWait) {
  std::string bytes;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Worked out anew on each turn from the fixed deadline, so a child that writes a few bytes now
    // and then cannot stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd entry{fd.get(), POLLIN, 0};
    // A timeout and an interrupted call both go round again; the check above decides when to give
    // up.
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    auto count = fd.read_some(buffer);
    // A failed read ends the text just as the stream's end does: the caller gets the bytes so far,
    // and nullopt is kept for the time limit.
    if (!count || *count == 0) return bytes;
    bytes.append(buffer, *count);
  }
}

// The first line the child writes (its end left out), without waiting for the stream's end.
std::string read_line(const UniqueFd& fd) {
  // One byte per read, so that nothing after the newline is taken from the pipe. The end of the
  // stream or a read error also ends the line.
  std::string line;
  char byte;
  while (fd.read_some({&byte, 1}).value_or(0) == 1 && byte != '\n') line.push_back(byte);
  return line;
}

// Failures come back as text, so the caller's comparison with the expected output shows them.
std::string run_for_output(SpawnOptions options) {
  options.stdout_mode = Stdio::Pipe;
  auto child = spawn_child(options);
  if (!child) return "spawn failed: " + child.error().to_string();
  UniqueFd out = child->take_stdout();
  // Read before waiting: a child blocked on a full pipe would not exit until someone emptied it.
  std::string text = read_all_within(out).value_or("no end of output");
  EXPECT_TRUE(child->wait().has_value());
  return text;
}

TEST(ChildProcess, ArgumentsArriveExactlyAsGiven) {
  // printf repeats its format for each argument, so the brackets show where each one starts and
  // ends, the empty one included. An expanded * or $HOME would show too.
  EXPECT_EQ(run_for_output(shell(R"(printf '[%s]' "$@")", {"", "two words", "", "*", "$HOME"})),
            "[][two words][][*][$HOME]");
}

TEST(ChildProcess, EnvironmentIsTheOneGiven) {
  // `${GONE-unset}` gives "unset" only for a missing variable, not for an empty one, so it tells
  // removal from blanking.
  SpawnOptions options = shell(R"(printf '%s|%s|%s' "$KEPT" "$SET" "${GONE-unset}")");
  options.environment = Environment().set("KEPT", "k").set("GONE", "g").set("SET", "old");
  options.environment.set("SET", "new").remove("GONE");
  EXPECT_EQ(run_for_output(options), "k|new|unset");
}

TEST(ChildProcess, WorkingFolderAndRelativeProgram) {
  TempDir dir;
  const auto tool = dir / "tool";
  write_file(tool, "#!/bin/sh\npwd\n");
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  std::filesystem::create_directory(dir / "elsewhere");

  SpawnOptions options;
  // Relative to the test's own working folder: the child's folder must not change its meaning.
  options.program = std::filesystem::relative(tool, std::filesystem::current_path());
  ASSERT_TRUE(options.program.is_relative());
  options.working_dir = dir / "elsewhere";
  // The temporary folder may be reached through a symbolic link, while the child may print the
  // resolved path, hence canonical.
  EXPECT_EQ(run_for_output(options),
            std::filesystem::canonical(dir / "elsewhere").string() + "\n");
}

TEST(ChildProcess, PipesCarryStandardStreams) {
  SpawnOptions options = shell("cat; echo done >&2");
  options.stdin_mode = Stdio::Pipe;
  options.stdout_mode = Stdio::Pipe;
  options.stderr_mode = Stdio::Pipe;
  auto child = spawn_child(options);
  ASSERT_TRUE(child.has_value()) << child.error().to_string();
  {
    // Leaving this block closes the child's input. Without that, cat would keep reading and the
    // output below would not end.
    UniqueFd in = child->take_stdin();
    ASSERT_TRUE(in.write_all("line one\nline two\n").has_value());
  }
  UniqueFd out = child->take_stdout();
  UniqueFd err = child->take_stderr();
  EXPECT_EQ(read_all_within(out), "line one\nline two\n");
  EXPECT_EQ(read_all_within(err), "done\n");
  EXPECT_EQ(child->wait().value(), (ExitStatus{0, std::nullopt}));
}

TEST(ChildProcess, NullStreamsReadEmptyAndSwallowOutput) {
  // The helper pipes only stdout, so stdin and stderr keep their default modes: wc counts 0 bytes
  // instead of waiting for input.
  EXPECT_EQ(run_for_output(shell("wc -c; echo kept; echo lost >&2")), "0\nkept\n");
}

TEST(ChildProcess, InheritedStreamIsOurs) {
  // Our standard output goes to a pipe for the duration of the start.
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe.has_value());
  // Keeps the real standard output, which is put back right after the start and before the
  // assertions that follow, so that their messages do not land in the pipe.
  const UniqueFd saved(::dup(STDOUT_FILENO));
  ASSERT_EQ(::dup2(pipe->write.get(), STDOUT_FILENO), STDOUT_FILENO);
  SpawnOptions options = shell("printf inherited");
  options.stdout_mode = Stdio::Inherit;
  auto child = spawn_child(options);
  ::dup2(saved.get(), STDOUT_FILENO);
  // Our own write end must go as well, or the read below would not see the end when the child
  // exits.
  pipe->write.reset();
  ASSERT_TRUE(child.has_value()) << child.error().to_string();
  // An inherited stream has no pipe, so there is nothing to take.
  EXPECT_FALSE(child->take_stdout());
  EXPECT_EQ(read_all_within(pipe->read), "inherited");
  EXPECT_TRUE(child->wait().has_value());
}

TEST(ChildProcess, NoDescriptorLeaksIntoChildren) {
  // A descriptor opened without close-on-exec, as a library might: a child must not hold its
  // write end, or the reader never sees the end.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  // `exec` makes sleep take the shell's place under the same pid, so a kill of the child hits
  // sleep itself.
  auto sleeper = spawn_child(shell("exec sleep 1000"));
  ASSERT_TRUE(sleeper.has_value());
  write_end.reset();
  // Only a copy held by the sleeper could keep the pipe open now, and it outlasts the 20 seconds:
  // a leak gives nullopt instead of "".
  EXPECT_EQ(read_all_within(read_end, 20s), "");
}

// With sixteen starts overlapping, one child could inherit a pipe end meant for another. That cat
// would then not see its input end, and the read would time out. Each run sends its own number, so
// run 7 must get back "7".
TEST(ChildProcess, SiblingsRunningAtOnceEachSeeTheirOwnEnd) {
  std::vector<Task<std::optional<std::string>>> runs;
  for (int i = 0; i < 16; ++i) {
    runs.push_back(spawn("sibling", [i]() -> std::optional<std::string> {
      SpawnOptions options = shell("cat");
      options.stdin_mode = Stdio::Pipe;
      options.stdout_mode = Stdio::Pipe;
      auto child = spawn_child(options);
      if (!child) return std::nullopt;
      {
        UniqueFd in = child->take_stdin();
        if (!in.write_all(std::to_string(i)).has_value()) return std::nullopt;
      }
      auto text = read_all_within(child->take_stdout(), 30s);
      child->wait();
      return text;
    }));
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(runs[i].join().value(), std::to_string(i));
}

TEST(ChildProcess, StartFailuresAreErrorKinds) {
  TempDir dir;
  write_file(dir / "not-executable", "#!/bin/sh\n");
  std::filesystem::create_directory(dir / "folder");
  write_file(dir / "being-written", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((dir / "being-written").c_str(), 0755), 0);
  // Still open for writing, as a program half copied into place.
  UniqueFd writer(::open((dir / "being-written").c_str(), O_WRONLY | O_CLOEXEC));
  // The writer stays open through the loop, because Linux refuses to run a file that is open for
  // writing.
  ASSERT_TRUE(writer);
  struct Case {
    std::filesystem::path program;
    model::IoErrorKind kind;
  };
  const Case cases[] = {
      {dir / "missing", model::IoErrorKind::NotFound},
      {dir / "not-executable", model::IoErrorKind::PermissionDenied},
      {dir / "folder", model::IoErrorKind::PermissionDenied},
      {dir / "being-written", model::IoErrorKind::ExecutableFileBusy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    SpawnOptions options;
    options.program = c.program;
    auto child = spawn_child(options);
    // A program that cannot be run is reported by the start itself, not by the exit status of a
    // child.
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().kind, c.kind);
  }
}

TEST(ChildProcess, ExitStatusTable) {
  struct Case {
    const char* script;
    ExitStatus status;
    bool success;
  };
  // A status holds an exit code or a signal number, the other side being empty: a shell that kills
  // itself with -9 gives {nullopt, 9}, not a code.
  const Case cases[] = {
      {"exit 0", {0, std::nullopt}, true},
      {"exit 3", {3, std::nullopt}, false},
      {"kill -9 $$", {std::nullopt, 9}, false},
      {"kill -TERM $$", {std::nullopt, 15}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = spawn_child(shell(c.script));
    ASSERT_TRUE(child.has_value());
    auto status = child->wait_until(Clock::now() + kLongWait, CancelToken());
    ASSERT_TRUE(status.has_value());
    // Two layers: the outer one fails if waiting itself failed, the inner one is empty if the
    // child was still running when the wait ended.
    ASSERT_TRUE(status->has_value());
    EXPECT_EQ(**status, c.status);
    EXPECT_EQ((*status)->success(), c.success);
    EXPECT_EQ(child->try_wait().value(), c.status);  // asked again: the same answer
  }
}

TEST(ChildProcess, WaitsEndAtTheDeadlineOrTheStopToken) {
  auto child = spawn_child(shell("exec sleep 1000"));
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  EXPECT_EQ(child->wait_until(Clock::now() + 50ms, CancelToken()).value(), std::nullopt);
  CancelToken stop;
  std::thread canceller([&] { stop.cancel(); });
  // A cancel gives the same empty result as a passed deadline and leaves the child running, which
  // is why it is killed below.
  EXPECT_EQ(child->wait_until(Clock::now() + kLongWait, stop).value(), std::nullopt);
  canceller.join();
  ASSERT_TRUE(child->kill().has_value());
  EXPECT_EQ(child->wait().value().signal, 9);
}

TEST(ChildProcess, KillAfterReapingSendsNothing) {
  auto child = spawn_child(shell("exit 0"));
  ASSERT_TRUE(child.has_value());
  // Once the child is reaped, the system may give its pid to another process, so a late signal
  // could hit a stranger. Both kill calls below still report success.
  ASSERT_TRUE(child->wait().has_value());
  EXPECT_TRUE(child->kill().has_value());
  EXPECT_TRUE(child->kill_group().has_value());
}

TEST(ChildProcess, WaitAndKillFromTwoThreads) {
  for (int round = 0; round < 20; ++round) {
    auto child = spawn_child(shell("exec sleep 1000"));
    ASSERT_TRUE(child.has_value());
    // The kill may come before or after the waiter blocks. A wait that kept kill out until the
    // child ended would hang here, as only the kill ends this child.
    auto waiter = spawn("waiter", [&] { return child->wait(); });
    ASSERT_TRUE(child->kill().has_value());
    auto status = waiter.join();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->value().signal, 9);
  }
}

TEST(ChildProcess, GroupKillLeavesNoProcessRunning) {
  for (ProcessGroup group : {ProcessGroup::NewSession, ProcessGroup::NewGroup}) {
    // The shell prints the pid of its background sleep, and `wait` keeps it running so that it can
    // be killed as group leader. The sleep's own output goes elsewhere so that it does not hold
    // the pipe.
    SpawnOptions options = shell("sleep 1000 >/dev/null & echo $!; wait");
    options.group = group;
    options.stdout_mode = Stdio::Pipe;
    auto child = spawn_child(options);
    ASSERT_TRUE(child.has_value());
    const pid_t grandchild = std::stoi(read_line(child->take_stdout()));
    // Shows that the grandchild was there, so that its end later can be put down to the group
    // kill.
    ASSERT_TRUE(proc_entry(grandchild).has_value());
    ASSERT_TRUE(child->kill_group().has_value());
    EXPECT_EQ(child->wait().value().signal, 9);
    // Orphaned, the grandchild is the init process's to reap: gone or a zombie is enough.
    EXPECT_TRUE(eventually([&] { return ended(grandchild); }));
  }
}

TEST(ChildProcess, DroppedChildIsKilledAndReaped) {
  struct Case {
    const char* name;
    const char* script;
    ProcessGroup group;
  };
  const Case cases[] = {
      {"still running", "exec sleep 1000", ProcessGroup::Inherit},
      {"already ended", "exit 0", ProcessGroup::Inherit},
      {"leading a group", "exec sleep 1000", ProcessGroup::NewSession},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnOptions options = shell(c.script);
    options.group = c.group;
    auto child = spawn_child(options);
    ASSERT_TRUE(child.has_value());
    // Noted now, because the block below moves the child away and destroys it.
    const pid_t pid = child->pid();
    { Child dropped = std::move(*child); }
    EXPECT_TRUE(eventually([&] { return reaped_by_us(pid); }));
  }
}

}  // namespace
}  // namespace ramifex::rt

// Changes process-wide state (signal handling, the environment), so it runs on its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "core/rt/child_process.hpp"
#include "core/rt/environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::rt {
namespace {

using namespace std::chrono_literals;

// A child that runs until the test kills it.
SpawnOptions sleeper() {
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "exec sleep 1000"};
  return options;
}

// A signal mask line of /proc/<pid>/status ("SigBlk", "SigIgn"), as bits.
std::uint64_t signal_bits(pid_t pid, const std::string& field) {
  std::istringstream status(ramifex::testing::read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << "no " << field;
  return ~std::uint64_t{0};
}

std::uint64_t bit(int signal) { return std::uint64_t{1} << (signal - 1); }

TEST(ProcessState, ChildStartsWithEmptyMaskAndDefaultDispositions) {
  prepare_process();  // the application ignores SIGPIPE
  // Not SIGCHLD: ignoring it here would let the kernel reap our children before we can.
  for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) ::signal(signal, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, nullptr), 0);

  auto child = spawn_child(sleeper());
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(signal_bits(child->pid(), "SigBlk"), 0u);
  const std::uint64_t defaulted = bit(SIGPIPE) | bit(SIGINT) | bit(SIGTERM) | bit(SIGQUIT) | bit(SIGHUP);
  EXPECT_EQ(signal_bits(child->pid(), "SigIgn") & defaulted, 0u);
  ASSERT_TRUE(child->kill().has_value());
  EXPECT_EQ(child->wait()->signal, SIGKILL);
}

TEST(ProcessState, ChildrenGetTheStartUpEnvironmentNotLaterChanges) {
  prepare_process();
  ::setenv("RAMIFEX_LATE_VARIABLE", "set after start-up", 1);
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "printf '%s' \"${RAMIFEX_LATE_VARIABLE-absent}\""};
  options.stdout_mode = Stdio::Pipe;
  auto child = spawn_child(options);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(child->take_stdout().read_to_end(), "absent");
  EXPECT_TRUE(child->wait()->success());
  EXPECT_TRUE(process_environment().get("PATH").has_value());
}

}  // namespace
}  // namespace ramifex::rt

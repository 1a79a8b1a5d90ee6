// The executable as the session's one instance, seen from outside: who owns the bus name, what
// a second launch does, and how a stop signal ends the first.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/rt/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBusName = "app.ramifex.desktop";

// The process that owns the application's bus name, or 0.
pid_t bus_owner() {
  // When nobody owns the name, gdbus reports an error on stderr, which is dropped, and leaves
  // stdout without a reply to parse.
  const std::string command = std::string("gdbus call --session --dest org.freedesktop.DBus --object-path "
                                          "/org/freedesktop/DBus --method "
                                          "org.freedesktop.DBus.GetConnectionUnixProcessID ") +
                              kBusName + " 2>/dev/null";
  // pclose as the deleter closes the pipe and reaps the shell on each return path; it is not
  // called for a null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
  if (!out) return 0;
  unsigned pid = 0;
  // A reply of "(uint32 1234,)" converts one number and gives 1234; no output converts none and
  // gives 0, which is no child's pid.
  return std::fscanf(out.get(), "(uint32 %u,)", &pid) == 1 ? static_cast<pid_t>(pid) : 0;
}

class Instance : public ::testing::Test {
 protected:
  // Both XDG variables are removed so that the usual fallbacks below HOME apply and the run stays
  // out of the user's own folders. The caller's variables are set last and therefore win over
  // these.
  rt::Child launch(std::vector<std::string> args, std::string program = RAMIFEX_EXE,
                   std::vector<std::pair<std::string, std::string>> environment = {}) {
    rt::SpawnOptions options;
    options.program = std::move(program);
    options.args = std::move(args);
    options.environment.set("HOME", home.path().string()).remove("XDG_DATA_HOME").remove("XDG_CACHE_HOME");
    for (const auto& [name, value] : environment) options.environment.set(name, value);
    options.stderr_mode = rt::Stdio::Inherit;
    auto child = rt::spawn_child(options);
    EXPECT_TRUE(child.has_value());
    return std::move(*child);
  }

  // The outer value of try_wait tells that the call worked, the inner one that the child has
  // ended. The status is kept from the poll that saw it; a failed call counts as "not yet". Empty
  // means the limit passed first.
  static std::optional<rt::ExitStatus> wait_for_exit(rt::Child& child, std::chrono::seconds limit) {
    std::optional<rt::ExitStatus> status;
    testing::eventually(
        [&] {
          auto now = child.try_wait();
          if (now && *now) status = **now;
          return status.has_value();
        },
        limit);
    return status;
  }

  // Launches within one test share this folder, while the next test gets a new one.
  testing::TempDir home;
};

TEST_F(Instance, ASecondLaunchHandsItsPathToTheFirstAndExitsZero) {
  rt::Child first = launch({});
  // The second launch must wait for this: started earlier, it could take the name itself.
  ASSERT_TRUE(testing::eventually([&] { return bus_owner() == first.pid(); }, 60s)) << "never became the instance";

  rt::Child second = launch({(home / "Plan.ramifex").string()});
  auto handed_on = wait_for_exit(second, 60s);
  ASSERT_TRUE(handed_on);
  EXPECT_EQ(handed_on->code, 0);
  EXPECT_EQ(bus_owner(), first.pid());
  auto still = first.try_wait();
  // The call has to succeed and yet hold no exit status: that is a process still running.
  ASSERT_TRUE(still);
  EXPECT_FALSE(*still) << "the first instance went away";

  ::kill(first.pid(), SIGTERM);
  auto stopped = wait_for_exit(first, 30s);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->code, 0);
  EXPECT_TRUE(testing::eventually([] { return bus_owner() == 0; }));
}

// Each round launches as soon as the last process has exited, without waiting for the name to be
// free. SIGINT is the stop signal here, where the test above sends SIGTERM.
TEST_F(Instance, AfterTheInstanceEndsTheNextLaunchBecomesTheInstanceEachTime) {
  for (int round = 0; round < 5; ++round) {
    rt::Child app = launch({});
    ASSERT_TRUE(testing::eventually([&] { return bus_owner() == app.pid(); }, 60s)) << "round " << round;
    ::kill(app.pid(), SIGINT);
    auto stopped = wait_for_exit(app, 30s);
    ASSERT_TRUE(stopped) << "round " << round;
    EXPECT_EQ(stopped->code, 0) << "round " << round;
  }
}

// A restart flushes and closes the bus connection before it replaces the program, so the
// restarted program takes the name itself instead of handing its start to its dying self.
TEST_F(Instance, TwentyRestartsInARowEachBecomeTheInstance) {
  constexpr int kRestarts = 20;
  const auto log = home / "restarts.log";
  rt::Child app = launch({}, RAMIFEX_RESTART_LOOP_APP,
                         {{"RAMIFEX_RESTART_LOG", log.string()}, {"RAMIFEX_RESTARTS", std::to_string(kRestarts)}});
  // A restart keeps the pid, so this one child handle covers the whole loop.
  auto ended = wait_for_exit(app, 240s);
  ASSERT_TRUE(ended) << "the loop never ended";
  EXPECT_EQ(ended->code, 0);

  std::ifstream in(log);
  std::set<std::string> connections;
  int starts = 0;
  for (std::string line; std::getline(in, line); ++starts) {
    std::istringstream fields(line);
    pid_t pid = 0;
    std::string connection;
    std::string owner;
    // A good line reads like "4321 :1.7 :1.7": the pid, then the same unique name twice.
    fields >> pid >> connection >> owner;
    EXPECT_EQ(pid, app.pid()) << "start " << starts << " was not the same process";
    EXPECT_EQ(owner, connection) << "start " << starts << " did not own the name";
    connections.insert(connection);
  }
  // The first start writes a line too: 20 restarts make 21. With 20 lines in the log the program
  // restarts once more, with 21 it exits.
  EXPECT_EQ(starts, kRestarts + 1);
  // The set drops duplicates, so a unique name seen twice would leave it smaller than the number
  // of starts.
  EXPECT_EQ(connections.size(), std::size_t(starts)) << "a start reused a connection";
}

}  // namespace
}  // namespace ramifex

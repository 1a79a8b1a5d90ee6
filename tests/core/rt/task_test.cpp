/*
 * Runs small tasks on threads of their own and checks what the handle from spawn gives back: a
 * result, a crash or a timeout. A crash goes to whoever joins; if nobody joins, destroying the
 * handle reports it on standard error. Tests that need a task to stay running hold it on a
 * CancelToken, whose copy inside the task sees the cancel made by the test.
 */
#include "core/rt/task.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/rt/cancel_token.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::rt {
namespace {

using namespace std::chrono_literals;
using ramifex::testing::eventually;

std::string current_thread_name() {
  // This reads the name of the calling thread, so it has to run inside the task. The kernel ends
  // comm with a newline that is no part of the name.
  std::string comm = ramifex::testing::read_file("/proc/self/task/" + std::to_string(::gettid()) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

TEST(Task, JoinGivesTheResult) {
  auto task = spawn("answer", [] { return std::make_unique<int>(42); });
  auto result = task.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(**result, 42);
  EXPECT_TRUE(task.finished());
}

TEST(Task, EscapingExceptionIsACrashForTheJoiner) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::string message;
  };
  const Case cases[] = {
      {"standard exception", [] { throw std::runtime_error("boom"); }, "boom"},
      {"anything else", [] { throw 7; }, "unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = spawn("crasher", c.body);
    EXPECT_EQ(task.join(), std::unexpected(TaskFailure{TaskFailure::Kind::Crashed, c.message}));
  }
}

TEST(Task, JoinForTimesOutAndLeavesTheTaskRunning) {
  CancelToken gate;
  auto task = spawn("gated", [gate] { return gate.wait_for(60s); });
  // The gate is still closed, so the 10ms run out first. The handle stays usable after a timeout:
  // the second join_for returns the true that wait_for gave once the gate was cancelled.
  EXPECT_EQ(task.join_for(10ms).error().kind, TaskFailure::Kind::TimedOut);
  EXPECT_FALSE(task.finished());
  gate.cancel();
  EXPECT_EQ(task.join_for(60s), true);
}

TEST(Task, ThreadNamesAreCutToFifteenBytes) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"reader", "reader"},
      {"exactly15-bytes", "exactly15-bytes"},
      {"extract-stdout-reader", "extract-stdout-"},
      // "é" takes bytes 15 and 16: cut before it rather than in half.
      {"fourteen-chars\xC3\xA9", "fourteen-chars"},
      {"thirteen-char\xC3\xA9-x", "thirteen-char\xC3\xA9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(thread_name_for(c.name), c.expected);
    if (c.name.empty()) continue;  // an unnamed thread keeps the program's name
    auto task = spawn(c.name, [] { return current_thread_name(); });
    EXPECT_EQ(task.join(), c.expected);
  }
}

TEST(Task, CrashOfAnUnjoinedTaskIsReportedOnStandardError) {
  auto task = std::make_unique<Task<void>>(spawn("lost", [] { throw std::runtime_error("gone wrong"); }));
  // Wait for the end before capturing: the crash line is written when the handle is destroyed, not
  // when the task throws, so the capture spans just the reset.
  ASSERT_TRUE(eventually([&] { return task->finished(); }));
  ::testing::internal::CaptureStderr();
  task.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), task_crash_line("lost", "gone wrong") + "\n");
  EXPECT_EQ(task_crash_line("lost", "gone wrong"), "ramifex: task \"lost\" crashed: gone wrong");
}

TEST(Task, JoinedCrashIsNotReportedAgain) {
  auto task = std::make_unique<Task<void>>(spawn("seen", [] { throw std::runtime_error("seen"); }));
  // Joining hands the crash to the caller, so destroying the handle has nothing left to report.
  EXPECT_FALSE(task->join().has_value());
  ::testing::internal::CaptureStderr();
  task.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Task, DroppedHandleLeavesTheTaskRunning) {
  CancelToken gate;
  std::atomic<bool> ran_to_end = false;
  {
    // The handle dies at the end of this block while the gate is still closed; a destructor that
    // joined would block here for up to 60s.
    auto task = spawn("detached", [gate, &ran_to_end] {
      gate.wait_for(60s);
      ran_to_end = true;
    });
  }
  gate.cancel();
  EXPECT_TRUE(eventually([&] { return ran_to_end.load(); }));
}

TEST(Task, ManyTasksAtOnce) {
  std::atomic<int> sum = 0;
  std::vector<Task<int>> tasks;
  for (int i = 1; i <= 64; ++i) {
    tasks.push_back(spawn("adder", [i, &sum] {
      sum += i;
      return i;
    }));
  }
  int joined = 0;
  // Each join waits for its task, so sum is complete when it is read below: 64 * 65 / 2 = 2080,
  // once from the side effects and once from the results.
  for (auto& task : tasks) joined += task.join().value();
  EXPECT_EQ(sum.load(), 64 * 65 / 2);
  EXPECT_EQ(joined, 64 * 65 / 2);
}

}  // namespace
}  // namespace ramifex::rt

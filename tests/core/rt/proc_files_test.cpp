#include "core/rt/proc_files.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace ramifex::rt {
namespace {

// A child that names itself as a page process does and keeps its CPU busy.
pid_t start_spinning_child() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_NAME, "WebKitWebProcess");
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  }
  return pid;
}

TEST(ProcFiles, AChildIsFoundByItsParentWithItsNameAndItsRunningTimeUntilItHasGone) {
  const pid_t child = start_spinning_child();
  ASSERT_GT(child, 0);
  std::optional<std::int64_t> first;
  for (int i = 0; i < 100 && !first; ++i) {
    // The name is set by the child once it runs.
    if (process_name(child) == "WebKitWebProces") first = main_thread_cpu_ns(child);
    if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(first);
  const auto children = child_processes(::getpid());
  EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
  EXPECT_EQ(parent_of(child), ::getpid());

  std::optional<std::int64_t> later;
  for (int i = 0; i < 500 && !(later && *later > *first); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    later = main_thread_cpu_ns(child);
  }
  EXPECT_GT(later.value_or(0), *first);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(main_thread_cpu_ns(child), std::nullopt);
  EXPECT_EQ(process_name(child), "");
  EXPECT_EQ(parent_of(child), 0);
  EXPECT_EQ(proc_text("/proc/" + std::to_string(child) + "/stat"), "");
}

}  // namespace
}  // namespace ramifex::rt

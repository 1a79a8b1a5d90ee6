/*
 * Follows one child process through its life and checks what the process readers report while it
 * spins and after it has been killed and reaped. The test first waits for the child's name and a
 * first CPU reading; the later reading is compared with that one.
 */
#include "core/rt/proc_files.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/eventually.hpp"

namespace ramifex::rt {
namespace {

// A child that names itself as a page process does and keeps its CPU busy.
pid_t start_spinning_child() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_NAME, "WebKitWebProcess");
    // Volatile keeps the compiler from dropping the endless loop, so CPU time really grows.
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  }
  return pid;
}

TEST(ProcFiles, AChildIsFoundByItsParentWithItsNameAndItsRunningTimeUntilItHasGone) {
  const pid_t child = start_spinning_child();
  ASSERT_GT(child, 0);
  std::optional<std::int64_t> first;
  // The name is set by the child once it runs.
  ASSERT_TRUE(testing::eventually([&] {
    // The kernel keeps 15 bytes of a thread name, so the 16 of "WebKitWebProcess" lose their last
    // letter.
    if (process_name(child) == "WebKitWebProces") first = main_thread_cpu_ns(child);
    return first.has_value();
  }));
  const auto children = child_processes(::getpid());
  EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
  EXPECT_EQ(parent_of(child), ::getpid());

  std::optional<std::int64_t> later;
  EXPECT_TRUE(testing::eventually([&] {
    later = main_thread_cpu_ns(child);
    return later && *later > *first;
  })) << "its running time grows";

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Checked only after waitpid, since a killed child keeps its /proc entry until it is reaped.
  EXPECT_EQ(main_thread_cpu_ns(child), std::nullopt);
  EXPECT_EQ(process_name(child), "");
  EXPECT_EQ(parent_of(child), 0);
  EXPECT_EQ(proc_text("/proc/" + std::to_string(child) + "/stat"), "");
}

}  // namespace
}  // namespace ramifex::rt

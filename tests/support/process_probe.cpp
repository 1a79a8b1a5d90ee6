/*
 * Answers questions about processes and threads from the text files under /proc; ended and
 * reaped_by_us both decide from the entry that proc_entry parses.
 */
#include "tests/support/process_probe.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

std::optional<ProcEntry> proc_entry(pid_t pid) {
  // "pid (name) S ppid ...": the name may hold blanks and parentheses, so look after the last ')'.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  // In "12 (a) S 7 0" the last ')' is at 5, the state at 7 and the parent from 9 on, where stol
  // stops at the blank.
  if (close == std::string::npos || close + 4 > stat.size()) return std::nullopt;
  return ProcEntry{stat[close + 2], static_cast<pid_t>(std::stol(stat.substr(close + 4)))};
}

bool ended(pid_t pid) {
  const auto entry = proc_entry(pid);
  return !entry || entry->state == 'Z';
}

bool reaped_by_us(pid_t pid) {
  const auto entry = proc_entry(pid);
  // A zombie child still names this process as its parent, so it counts as not yet reaped.
  return !entry || entry->parent != ::getpid();
}

int threads_named(std::string_view prefix) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // Linux keeps at most 15 bytes of a thread name, so a longer prefix finds nothing.
    if (read_file(task.path() / "comm").starts_with(prefix)) ++count;
  }
  return count;
}

}  // namespace ramifex::testing

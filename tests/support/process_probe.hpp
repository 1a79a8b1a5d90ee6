#pragma once
// What /proc says of a process, for tests that check no child or thread is left running or
// unreaped.
#include <sys/types.h>

#include <optional>
#include <string_view>

namespace ramifex::testing {

struct ProcEntry {
  char state;     // 'R', 'S', 'Z', ...
  pid_t parent;
};

// None when the pid has no entry (the process is gone and reaped).
std::optional<ProcEntry> proc_entry(pid_t pid);

// Ended: gone, or a zombie (an orphan is the init process's to reap).
bool ended(pid_t pid);

// Reaped by us: gone, or the pid now belongs to a process that is not our child.
bool reaped_by_us(pid_t pid);

// The threads of this process whose name starts with `prefix`.
int threads_named(std::string_view prefix);

}  // namespace ramifex::testing

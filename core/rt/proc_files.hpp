// The kernel's files about processes, under /proc, read without throwing: a process may end
// between finding it and reading its files, and that must read as "gone", not fail.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ramifex::rt {

// A file under /proc read whole, or "" once its process has gone.
std::string proc_text(const std::filesystem::path& file);

// The parent of `pid`, or 0 when it has gone.
pid_t parent_of(pid_t pid);

// The processes whose parent is `parent`, found by a scan of /proc.
std::vector<pid_t> child_processes(pid_t parent);

// The name the kernel keeps for a process (its first 15 bytes), without the line end.
std::string process_name(pid_t pid);

// Nanoseconds that `thread` of process `pid` has run on a CPU, or nothing when it has gone.
std::optional<std::int64_t> thread_cpu_ns(pid_t pid, pid_t thread);

// The same for the main thread of `pid`, the thread with the process's own id.
inline std::optional<std::int64_t> main_thread_cpu_ns(pid_t pid) { return thread_cpu_ns(pid, pid); }

}  // namespace ramifex::rt

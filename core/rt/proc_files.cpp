#include "core/rt/proc_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

namespace ramifex::rt {

std::string proc_text(const std::filesystem::path& file) {
  std::string text;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
  ::close(fd);
  return text;
}

pid_t parent_of(pid_t pid) {
  // The name in brackets may hold spaces and brackets of its own: the fields after it start
  // behind the last ')'. They are the state, then the parent.
  const std::string text = proc_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return 0;
  const auto parent_at = text.find(' ', close + 2);
  if (parent_at == std::string::npos) return 0;
  pid_t parent = 0;
  std::from_chars(text.data() + parent_at + 1, text.data() + text.size(), parent);
  return parent;
}

std::vector<pid_t> child_processes(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
    const pid_t pid = std::atoi(entry->path().filename().c_str());
    if (pid > 0 && parent_of(pid) == parent) children.push_back(pid);
  }
  return children;
}

std::string process_name(pid_t pid) {
  std::string name = proc_text("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::optional<std::int64_t> thread_cpu_ns(pid_t pid, pid_t thread) {
  // schedstat: nanoseconds on a CPU, nanoseconds waiting for one, time slices.
  const std::string text = proc_text("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/schedstat");
  std::int64_t ns = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ns);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return ns;
}

}  // namespace ramifex::rt

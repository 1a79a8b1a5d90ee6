#pragma once
// The processes below a benchmark's own, found through /proc: the application it started and
// the web processes that WebKit started for it.
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace ramifex::bench {

inline std::string proc_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline pid_t parent_of(pid_t pid) {
  const std::string text = proc_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  char state;
  pid_t ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// `root` and every process below it.
inline std::set<pid_t> process_tree(pid_t root) {
  std::set<pid_t> tree{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const pid_t pid = std::atoi(entry.path().filename().c_str());
      if (pid > 0 && !tree.contains(pid) && tree.contains(parent_of(pid))) grew = tree.insert(pid).second;
    }
  }
  return tree;
}

// The name the kernel keeps for a process (its first 15 bytes), without the line end.
inline std::string process_name(pid_t pid) {
  std::string name = proc_text("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace ramifex::bench

#pragma once
// The processes below a benchmark's own, found through /proc: the application it started and
// the web processes that WebKit started for it.
#include <set>
#include <vector>

#include "core/rt/proc_files.hpp"
#include "platform/shell/page_watchdog.hpp"

namespace ramifex::bench {

using rt::proc_text;
using rt::process_name;

// `root` and every process below it.
inline std::set<pid_t> process_tree(pid_t root) {
  std::set<pid_t> tree{root};
  std::vector<pid_t> unvisited{root};
  while (!unvisited.empty()) {
    const pid_t parent = unvisited.back();
    unvisited.pop_back();
    for (pid_t child : rt::child_processes(parent))
      if (tree.insert(child).second) unvisited.push_back(child);
  }
  return tree;
}

// WebKit's page processes among `root` and the processes below it.
inline std::vector<pid_t> web_processes(pid_t root) {
  std::vector<pid_t> found;
  for (pid_t pid : process_tree(root))
    if (process_name(pid) == shell::kWebProcessName) found.push_back(pid);
  return found;
}

}  // namespace ramifex::bench

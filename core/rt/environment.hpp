#pragma once
// Environments for child processes: the process's own as it was at start-up (taken once, before
// any thread runs, and never changed with setenv) plus the variables each start sets or removes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramifex::rt {

class Environment {
 public:
  Environment() = default;
  // The process environment as it is now.
  static Environment capture();

  // The first entry of that name, the one getenv would see.
  std::optional<std::string_view> get(std::string_view name) const;
  // Replaces every entry of that name (so no earlier one can shadow it) with one at the end.
  Environment& set(std::string_view name, std::string_view value);
  Environment& remove(std::string_view name);

  // "NAME=value" entries in order, as a child receives them.
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// The environment the process started with. The first call takes it; `main` makes that call
// before it starts any thread (see `prepare_process`).
const Environment& process_environment();

// What `main` does first: takes the environment snapshot, and ignores SIGPIPE so a write to a
// child that has gone fails with EPIPE instead of ending the application.
void prepare_process();

}  // namespace ramifex::rt

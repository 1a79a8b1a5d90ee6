#include "core/rt/environment.hpp"

#include <algorithm>
#include <csignal>

extern char** environ;

namespace ramifex::rt {

namespace {

// The name part of a "NAME=value" entry (the whole entry when it holds no "=").
std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

Environment Environment::capture() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.entries_.emplace_back(*entry);
  }
  return environment;
}

std::optional<std::string_view> Environment::get(std::string_view name) const {
  for (const std::string& entry : entries_) {
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name)) {
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

Environment& Environment::set(std::string_view name, std::string_view value) {
  remove(name);
  std::string entry;
  entry.reserve(name.size() + 1 + value.size());
  entry.append(name).append("=").append(value);
  entries_.push_back(std::move(entry));
  return *this;
}

Environment& Environment::remove(std::string_view name) {
  std::erase_if(entries_, [name](const std::string& entry) { return entry_name(entry) == name; });
  return *this;
}

const Environment& process_environment() {
  // Never destroyed: a thread that still starts a child while the process exits (a status
  // check left to finish on its own) reads it safely.
  static const Environment* const snapshot = new Environment(Environment::capture());
  return *snapshot;
}

void prepare_process() {
  process_environment();
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace ramifex::rt

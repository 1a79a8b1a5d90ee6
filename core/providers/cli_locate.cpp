#include "core/providers/cli_locate.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace ramifex::providers {

namespace {

namespace fs = std::filesystem;

// Searched after both PATHs, in this order; those under the home folder only when it is known.
struct FixedFolder {
  bool under_home;
  std::string_view path;
};
constexpr FixedFolder kFixedFolders[] = {
    {true, ".local/bin"},    {false, "/opt/homebrew/bin"}, {false, "/usr/local/bin"},
    {true, ".claude/local"}, {true, ".npm-global/bin"},
};

// A path the operating system can be given: no NUL byte inside.
bool passable(const fs::path& path) { return path.native().find('\0') == std::string::npos; }

struct stat* regular_file(const fs::path& path, struct stat& info) {
  if (!passable(path) || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  return &info;
}

// PATH searches: a regular file (links followed) that this user may execute.
bool user_may_execute(const fs::path& path) {
  struct stat info;
  return regular_file(path, info) != nullptr && ::access(path.c_str(), X_OK) == 0;
}

// Fixed folders: a regular file with any execute bit.
bool has_execute_bit(const fs::path& path) {
  struct stat info;
  return regular_file(path, info) != nullptr && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// A first component "~" stands for the home folder.
fs::path expand_home(std::string_view entry, const std::optional<std::string_view>& home) {
  if (!home || (entry != "~" && !entry.starts_with("~/"))) return fs::path(entry);
  std::string_view rest = entry.substr(1);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return fs::path(*home) / fs::path(rest);
}

std::optional<fs::path> search_folders(std::string_view program, std::string_view folders,
                                       const fs::path& base,
                                       const std::optional<std::string_view>& home) {
  const fs::path name(program);
  if (name.is_absolute() || program.find('/') != std::string_view::npos) {
    fs::path candidate = name.is_absolute() ? name : base / name;
    if (user_may_execute(candidate)) return candidate;
    return std::nullopt;
  }
  while (true) {
    const auto colon = folders.find(':');
    fs::path folder = expand_home(folders.substr(0, colon), home);
    if (folder.is_relative()) folder = base / folder;
    fs::path candidate = folder / name;
    if (user_may_execute(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<fs::path> find_cli(std::string_view program,
                                 const std::optional<std::string>& login_path,
                                 const rt::Environment& environment) {
  const std::optional<std::string_view> home = environment.get("HOME");
  if (login_path) {
    if (auto hit = search_folders(program, *login_path, "/", home)) return hit;
  }
  if (auto own_path = environment.get("PATH")) {
    std::error_code error;
    fs::path cwd = fs::current_path(error);  // relative entries stay as they are without one
    if (auto hit = search_folders(program, *own_path, cwd, home)) return hit;
  }
  for (const FixedFolder& fixed : kFixedFolders) {
    if (fixed.under_home && !home) continue;
    const fs::path folder = fixed.under_home ? fs::path(*home) / fixed.path : fs::path(fixed.path);
    fs::path candidate = folder / program;
    if (has_execute_bit(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace ramifex::providers

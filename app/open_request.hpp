// Open requests of the desktop: a file manager, or a second launch, asks to open files or
// folders; the package among them waits in PendingOpen until the page takes it.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ramifex::app {

class AppHandle;

// The one path waiting for the page, behind its own mutex.
class PendingOpen {
 public:
  // A path still waiting is dropped.
  void replace(std::filesystem::path path);
  // The waiting path, leaving the slot empty.
  std::optional<std::filesystem::path> take();

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> path_;
};

// The last component is a name whose extension (after its last dot, with something before
// that dot) is "ramifex" in any ASCII case.
bool is_package_path(const std::filesystem::path& path);

// The local path of a file URL: a path from "/", no host or "localhost", escapes decoded as
// bytes (an escaped "/" included). Nothing for anything else.
std::optional<std::filesystem::path> file_url_path(std::string_view url);

// The path rebuilt from its components: repeated separators, "." and a trailing separator
// gone, ".." kept.
std::filesystem::path normalized_path(const std::filesystem::path& path);

// The package to open for the URLs, looking from the last: a package, or the package a file
// lies directly in.
std::optional<std::filesystem::path> open_candidate(std::span<const std::string> urls);

// Puts the candidate of the URLs into PendingOpen and tells the page; nothing without one.
void accept_open_request(AppHandle& app, std::span<const std::string> urls);

}  // namespace ramifex::app

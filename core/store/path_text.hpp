#pragma once
// Paths as text for people and keys: the lossy UTF-8 form of a path, and the last
// ordinary name of a path.
#include <filesystem>
#include <optional>
#include <string>

namespace ramifex::store {

// The path's bytes as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path's last component when it is an ordinary name, lossily decoded; none for a
// root, ".", ".." or an empty path. Trailing separators and "." components are ignored,
// so "a/b/" and "a/b/." both end in "b".
std::optional<std::string> last_path_name(const std::filesystem::path& path);

}  // namespace ramifex::store

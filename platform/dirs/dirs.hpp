// The application's folders on a Linux desktop: data and cache folders named after the
// bundle identifier, and the user's Documents folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ramifex::dirs {

// "$XDG_DATA_HOME/{bundle id}", else "~/.local/share/{bundle id}". Nothing when neither the
// variable nor HOME gives an absolute folder.
std::optional<std::filesystem::path> data_dir(std::string_view bundle_id);

// "$XDG_CACHE_HOME/{bundle id}", else "~/.cache/{bundle id}", on the same terms.
std::optional<std::filesystem::path> cache_dir(std::string_view bundle_id);

// The user's Documents folder as the desktop names it; nothing when none is configured.
std::optional<std::filesystem::path> documents_dir();

}  // namespace ramifex::dirs

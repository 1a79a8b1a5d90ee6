#pragma once
// Finding a command-line agent's program ("claude", "codex") where users install it: the
// login-shell PATH first, then the application's own PATH, then a few fixed folders.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/rt/environment.hpp"

namespace ramifex::providers {

// The first hit, as built (links not resolved), or none. `login_path` is the login-shell PATH
// ("dir:dir:..."); HOME and PATH come from `environment`. Only looks at the file system.
std::optional<std::filesystem::path> find_cli(std::string_view program,
                                              const std::optional<std::string>& login_path,
                                              const rt::Environment& environment);

}  // namespace ramifex::providers

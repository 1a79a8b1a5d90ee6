#pragma once
// The one writer of every canvas and settings file: the bytes go to a temporary beside the
// target ("{target}.tmp" unless the caller names another), reach the disk, and then replace the
// target by a rename, so a reader never sees a half-written file.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/model/io_error.hpp"

namespace ramifex::store {

// The temporary's name for a target: its whole path with ".tmp" appended.
std::filesystem::path temporary_path(const std::filesystem::path& target);

// Writes `bytes` as the whole content of `target`. On failure the target keeps its previous
// content and the error of the failing step is returned; a temporary may stay behind.
std::expected<void, model::IoError> write_atomic(const std::filesystem::path& target,
                                                 std::string_view bytes);
// The same with the temporary's name chosen by the caller; it must lie beside the target.
std::expected<void, model::IoError> write_atomic(const std::filesystem::path& target,
                                                 const std::filesystem::path& temporary,
                                                 std::string_view bytes);

}  // namespace ramifex::store

#pragma once
// The one writer of every canvas file: the bytes go to "{target}.tmp" beside the target,
// reach the disk, and then replace the target by a rename, so a reader never sees a
// half-written file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/model/io_error.hpp"

namespace ramifex::store {

// The temporary's name for a target: its whole path with ".tmp" appended.
std::filesystem::path temporary_path(const std::filesystem::path& target);

// "{target}.{pid}.{n}.tmp": a temporary of its own for each save of a file that several
// threads may write at once, `n` counted by the writer.
std::filesystem::path numbered_temporary_path(const std::filesystem::path& target, std::uint64_t n);

// Writes `bytes` as the whole content of `target`. On failure the target keeps its previous
// content and the error of the failing step is returned; a temporary may stay behind.
std::expected<void, model::IoError> write_atomic(const std::filesystem::path& target,
                                                 std::string_view bytes);

// As write_atomic, through the temporary `temporary` (beside the target), which is removed
// when a step fails.
std::expected<void, model::IoError> write_atomic(const std::filesystem::path& target,
                                                 std::string_view bytes,
                                                 const std::filesystem::path& temporary);

}  // namespace ramifex::store

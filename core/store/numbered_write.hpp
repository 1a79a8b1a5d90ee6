#pragma once
// Saving a file of the application's data folder that several threads may write at once
// ("settings.json", "view-state.json"): each save goes through a temporary of its own,
// "{target}.{pid}.{n}.tmp" with `n` counted by the writer, removed when the save fails.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "core/model/io_error.hpp"

namespace ramifex::store {

std::filesystem::path numbered_temporary_path(const std::filesystem::path& target, std::uint64_t n);

// write_atomic through the next numbered temporary of `counter`.
std::expected<void, model::IoError> write_atomic_numbered(const std::filesystem::path& target,
                                                          std::string_view bytes,
                                                          std::atomic<std::uint64_t>& counter);

}  // namespace ramifex::store

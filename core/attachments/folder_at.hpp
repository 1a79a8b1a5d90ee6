#pragma once
// Writes and removals in the canvas's "attachments" folder, made relative to folders held
// open and never through a link: canvases are shared, and a link planted in one must not turn
// an import into a write or a delete somewhere else.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/io_error.hpp"
#include "core/rt/unique_fd.hpp"

namespace ramifex::attachments {

// Opens the folder `name` inside the folder `dir` (AT_FDCWD: relative to the working folder)
// without following a link: a link fails with ELOOP's error, anything else that is not a
// folder with ENOTDIR's.
std::expected<rt::UniqueFd, model::IoError> open_real_folder(int dir, const std::filesystem::path& name);

// A random 64-bit number as 16 lower-case hexadecimal digits, zero-padded.
std::string random_hex64();

// Creates the file anew (an existing entry, a link among them, is a failure) and writes all
// of `bytes` into it.
std::expected<void, model::IoError> write_new_file(int dir, std::string_view name, std::string_view bytes);

// Renames an entry; an existing target is a failure (EEXIST), never replaced.
std::expected<void, model::IoError> rename_no_replace(int from_dir, std::string_view from, int to_dir,
                                                      std::string_view to);

// Removes the entry, and for a real folder everything inside it first; a link is removed
// itself, never followed. Failures are ignored.
void remove_entry(int dir, std::string_view name);

// The entry names of the folder as raw bytes, without "." and ".."; none when it cannot be
// listed.
std::optional<std::vector<std::string>> raw_entry_names(int dir);

}  // namespace ramifex::attachments

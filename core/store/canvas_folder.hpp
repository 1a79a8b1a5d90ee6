#pragma once
// The canvas folder as a whole: making a new one, reading one back with every problem
// listed, and clearing the temporaries that interrupted writes leave behind.
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"
#include "core/model/io_error.hpp"

namespace ramifex::store {

inline constexpr std::string_view NOT_A_CANVAS =
    "This folder isn't a Ramifex canvas (no ramifex.json).";
inline constexpr std::string_view UNLISTED_THREAD_FILE =
    "thread file is not listed in ramifex.json threadOrder";

// Deletes the entries directly inside `folder` whose names end with one of the suffixes,
// judging each by its own metadata: a regular file or a link is removed itself, and a link
// is never followed. A folder that is missing, or is itself a link, is left alone.
std::expected<void, model::IoError> remove_stale_temp_files(
    const std::filesystem::path& folder, std::initializer_list<std::string_view> suffixes);

// Reads the canvas whole; any problem found makes the open fail with the whole list.
std::expected<model::Canvas, model::CoreError> open_canvas_folder(const std::filesystem::path& folder);

// Makes a new canvas in a folder that is missing or empty.
std::expected<model::Canvas, model::CoreError> create_canvas_folder(const std::filesystem::path& folder,
                                                                    std::string_view name);

}  // namespace ramifex::store

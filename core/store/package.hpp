#pragma once
// Canvas names and folders: the rules a canvas name follows, the ".ramifex" suffix, the
// name shown for a folder, and renaming a canvas by moving its folder.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"

namespace ramifex::store {

inline constexpr std::string_view PACKAGE_SUFFIX = ".ramifex";
inline constexpr std::string_view DEFAULT_CANVAS_NAME = "Canvas";

inline constexpr std::string_view NAME_EMPTY = "A canvas name can't be empty.";
inline constexpr std::string_view NAME_SEPARATOR = "A canvas name can't contain / or :.";
inline constexpr std::string_view NAME_CONTROL = "A canvas name can't contain control characters.";
inline constexpr std::string_view NAME_DOT = "A canvas name can't start with a dot.";
inline constexpr std::string_view NAME_TOO_MANY_CHARACTERS =
    "A canvas name can be at most 200 characters.";
inline constexpr std::string_view NAME_TOO_LONG = "That name is too long for a file name.";
inline constexpr std::string_view NO_PARENT_FOLDER = "This canvas has no parent folder.";

// "There's already a canvas or file named “{name}” in this folder."
std::string name_taken_message(std::string_view name);

// The cleaned name (white space trimmed, one suffix removed), or the sentence of the first
// rule it breaks.
std::expected<std::string, std::string> validate_canvas_name(std::string_view text);

// The text without a final ".ramifex" in any ASCII case; none without that ending.
std::optional<std::string_view> strip_package_suffix(std::string_view text);

// The name to show for the canvas in a folder: the folder's name without the suffix, or
// "Canvas" when that leaves nothing.
std::string canvas_name_from_path(const std::filesystem::path& folder);

// Where a canvas folder goes when given a new name: its canonical path and the sibling
// folder "{name}.ramifex".
struct CanvasMove {
  std::filesystem::path old_path;
  std::filesystem::path new_path;
  bool operator==(const CanvasMove&) const = default;
};

// Refuses a target that something else already occupies. `name` must be valid.
std::expected<CanvasMove, model::CoreError> check_move_target(
    const std::filesystem::path& current, std::string_view name);

// Renames the canvas: validates the name, moves the folder and records the new path and
// name. A manifest that cannot be saved afterwards is reported on standard error only.
std::expected<CanvasMove, model::CoreError> move_canvas(model::Canvas& canvas,
                                                        std::string_view requested_name);

}  // namespace ramifex::store

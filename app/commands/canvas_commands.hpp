// The canvas commands: open, create (at a path, or untitled in the canvas folder), choose the
// canvas folder, rename the open canvas.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kNoFreeCanvasName = "Couldn't find a free name for a new canvas.";
inline constexpr std::string_view kChooseAFolder = "Choose a folder, not a file.";
inline constexpr std::string_view kFolderMissing = "That folder doesn't exist.";
inline constexpr int kUntitledNames = 10000;

// "{} isn't a Ramifex canvas." with the path's last name, or the whole path without one.
std::string not_a_canvas_message(const std::filesystem::path& path);

// "Ramifex can't save canvases in that folder: {}".
std::string folder_not_writable_message(std::string_view cause);

// "Untitled" for 1, "Untitled {n}" after.
std::string untitled_name(int n);

// The file name of the probe that proves a folder takes new files.
std::string write_probe_name();

void register_canvas_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands

// Putting another canvas in the open-canvas slot: the canvas open now stops its replies and
// imports first (a rename that waited for them is applied or dropped), then the new canvas's
// engine takes the slot and its first view is the answer.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "app/commands/command_call.hpp"
#include "core/model/canvas.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kSwitchTimedOut = "A reply did not stop in time; opening the other canvas anyway.";

// Both folders are the same canvas: equal once made canonical, or one folder by device and
// inode (a bind mount). A path that cannot be resolved is another canvas.
bool same_canvas_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Stops the open canvas's work, waiting at most `limit`. Nothing when no canvas is open.
void close_canvas_for_switch(AppHandle& app, const AppState& state, std::chrono::milliseconds limit);

// Makes the loaded canvas the open one and answers its first view. Cannot fail.
void build_canvas_session(CommandCall& call, model::Canvas canvas);

}  // namespace ramifex::app::commands

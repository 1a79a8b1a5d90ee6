// The settings and view commands: read and change "settings.json" (the title model, the theme)
// and "view-state.json" (the map flag for every canvas, the camera of each).
#pragma once

#include <optional>
#include <string>

#include "app/commands/command_call.hpp"
#include "core/store/view_state.hpp"

namespace ramifex::app::commands {

// {"mapOpen":…,"viewport":{"x":…,"y":…,"zoom":…}} or "viewport":null, numbers as the float
// writer writes them.
std::string view_prefs_json(bool map_open, const std::optional<store::Viewport>& viewport);

void register_settings_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands

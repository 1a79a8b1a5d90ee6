// Hands the open canvas's engine a fresh provider registry from the hub and its title model
// from the settings.
#pragma once

#include "app/app_state.hpp"
#include "core/engine/engine.hpp"

namespace ramifex::app {

// The registry is built before the engine's registry lock is taken; the saved title model is
// used only while a ready provider offers it, else the hub's default.
void reload_settings(const AppState& state, engine::Engine& engine);

}  // namespace ramifex::app

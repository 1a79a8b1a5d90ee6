// The update commands: the updater's status, a manual check, the restart into an installed
// update (which saves the place first) and the one-time hand-over of that place.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kNoUpdateReady = "No update is ready.";

// Serialises restarts: one writes "resume.json" at a time, and once one has asked for the
// restart the others end without an answer too.
struct RestartGate {
  std::mutex mutex;
  bool restart_requested = false;  // under mutex
};

// {"kind":"busy","count":…}, the count capped at 4294967295.
std::string restart_refusal_json(std::uint64_t count);

void register_update_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands

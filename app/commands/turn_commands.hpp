// The turn commands: send a message and start its reply, run a failed reply again, and stop
// a running reply.
#pragma once

#include <string_view>

#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kNothingToRetry = "Nothing to retry.";
inline constexpr std::string_view kReplyInUse =
    "This reply has branches, notes or merges on it, so it can't be replaced. Send a new message instead.";

void register_turn_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands

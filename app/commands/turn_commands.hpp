// The turn commands: send a message and start its reply, and stop a running reply.
#pragma once

#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

void register_turn_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands

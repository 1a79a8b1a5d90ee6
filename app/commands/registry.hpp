// The command bodies that have been built, by name. A command of the table without a body is
// not handled yet, and the page receives "Command {} not found" for it.
#pragma once

#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

CommandBodies registered_command_bodies();

}  // namespace ramifex::app::commands

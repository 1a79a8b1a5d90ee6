/*
 * Builds the command table by passing one CommandBodies through the register function of each
 * command group in turn, and returns it by value. A new group needs its own register call added
 * here for its commands to be part of this table.
 */
#include "app/commands/registry.hpp"

#include "app/commands/attachment_commands.hpp"
#include "app/commands/canvas_commands.hpp"
#include "app/commands/import_commands.hpp"
#include "app/commands/turn_commands.hpp"
#include "app/commands/provider_commands.hpp"
#include "app/commands/settings_commands.hpp"
#include "app/commands/notes_shelf_commands.hpp"
#include "app/commands/thread_commands.hpp"
#include "app/commands/update_commands.hpp"

namespace ramifex::app::commands {

CommandBodies registered_command_bodies() {
  CommandBodies bodies;
  register_canvas_commands(bodies);
  register_turn_commands(bodies);
  register_attachment_commands(bodies);
  register_import_commands(bodies);
  register_provider_commands(bodies);
  register_settings_commands(bodies);
  register_thread_commands(bodies);
  register_notes_shelf_commands(bodies);
  register_update_commands(bodies);
  return bodies;
}

}  // namespace ramifex::app::commands

#include "app/commands/registry.hpp"

#include "app/commands/canvas_commands.hpp"

namespace ramifex::app::commands {

CommandBodies registered_command_bodies() {
  CommandBodies bodies;
  register_canvas_commands(bodies);
  return bodies;
}

}  // namespace ramifex::app::commands

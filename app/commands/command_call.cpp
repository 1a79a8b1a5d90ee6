#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

CommandLimits CommandCall::limits() const {
  auto registered = app->state().find<CommandLimits>();
  return registered ? *registered : CommandLimits{};
}

}  // namespace ramifex::app::commands

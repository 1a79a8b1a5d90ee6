/*
 * Supplies the waits that commands use: limits registered in the application's state come first,
 * otherwise defaults whose sign-in browser command is filled in here.
 */
#include "app/commands/command_call.hpp"

#include "app/open_url_role.hpp"

namespace ramifex::app::commands {

hub::SignInLimits application_sign_in_limits() {
  hub::SignInLimits limits;
  limits.browser = sign_in_browser_command();
  return limits;
}

CommandLimits CommandCall::limits() const {
  auto registered = app->state().find<CommandLimits>();
  return registered ? *registered : CommandLimits{};
}

}  // namespace ramifex::app::commands

// What a command body receives: its name, the application handle and state, its decoded
// arguments and the guard of its one answer; and the table of bodies by name.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "app/commands/arguments.hpp"
#include "app/commands/reply_guard.hpp"
#include "core/hub/sign_in.hpp"

namespace ramifex::app::commands {

hub::SignInLimits application_sign_in_limits();

// Waits of the commands, registered in the application's state by tests that shorten them.
struct CommandLimits {
  // How long a switch waits for the open canvas's replies and imports to stop.
  std::chrono::milliseconds switch_stop{5000};
  // A sign-in's waits, and the command that opens its page (this executable's opener role).
  hub::SignInLimits sign_in = application_sign_in_limits();
};

struct CommandCall {
  std::string_view name;
  std::shared_ptr<AppHandle> app;
  std::shared_ptr<AppState> state;
  Arguments args;
  ReplyGuard reply;

  CommandLimits limits() const;
};

using CommandBody = void (*)(CommandCall& call);
using CommandBodies = std::map<std::string_view, CommandBody>;

}  // namespace ramifex::app::commands

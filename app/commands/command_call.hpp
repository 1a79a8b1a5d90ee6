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

namespace ramifex::app::commands {

// Waits of the commands, registered in the application's state by tests that shorten them.
struct CommandLimits {
  // How long a switch waits for the open canvas's replies and imports to stop.
  std::chrono::milliseconds switch_stop{5000};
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

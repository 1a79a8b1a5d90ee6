// The dispatcher of the page's named commands, behind the shell's command-router seam. Names
// are matched byte for byte against the command table. It answers `open_request_take`
// itself; every other command with a body runs on a thread of its own (bodies wait: for a
// canvas to stop, a key check, a sign-in), decodes its arguments and answers once through its
// reply guard. A name without a body is reported as not handled, which the bridge answers
// with "Command {} not found".
#pragma once

#include <memory>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/commands/command_call.hpp"
#include "app/commands/command_table.hpp"
#include "platform/shell/command_router.hpp"

namespace ramifex::app {

using commands::kOpenRequestTake;

// The answer to a command that arrives before set-up has registered the application's state.
inline constexpr std::string_view kStillStarting = "Ramifex is still starting. Try again in a moment.";

class CommandDispatcher final : public shell::CommandRouter {
 public:
  explicit CommandDispatcher(std::shared_ptr<AppHandle> app);
  CommandDispatcher(std::shared_ptr<AppHandle> app, commands::CommandBodies bodies)
      : app_(std::move(app)), bodies_(std::move(bodies)) {}

  bool dispatch(shell::Invocation invocation) override;

 private:
  std::shared_ptr<AppHandle> app_;
  const commands::CommandBodies bodies_;
};

}  // namespace ramifex::app

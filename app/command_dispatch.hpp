// The dispatcher of the page's named commands, behind the shell's command-router seam.
// No command is built yet: every name is reported as not handled, which the bridge answers
// with "Command {} not found". The command bodies register here as they are built.
#pragma once

#include "platform/shell/command_router.hpp"

namespace ramifex::app {

class CommandDispatcher final : public shell::CommandRouter {
 public:
  bool dispatch(shell::Invocation invocation) override;
};

}  // namespace ramifex::app

// The dispatcher of the page's named commands, behind the shell's command-router seam. It
// answers `open_request_take` itself; every other name is reported as not handled, which the
// bridge answers with "Command {} not found". The command bodies register here as they are
// built.
#pragma once

#include <memory>

#include "app/app_handle.hpp"
#include "platform/shell/command_router.hpp"

namespace ramifex::app {

inline constexpr std::string_view kOpenRequestTake = "open_request_take";

class CommandDispatcher final : public shell::CommandRouter {
 public:
  explicit CommandDispatcher(std::shared_ptr<AppHandle> app) : app_(std::move(app)) {}

  bool dispatch(shell::Invocation invocation) override;

 private:
  std::shared_ptr<AppHandle> app_;
};

}  // namespace ramifex::app

#include "app/command_dispatch.hpp"

namespace ramifex::app {

bool CommandDispatcher::dispatch(shell::Invocation) { return false; }

}  // namespace ramifex::app

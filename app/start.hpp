// Starting the application: the command line, then the shell with the application context,
// the command dispatcher and the menu handler, on the main thread until the window closes.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/app_context.hpp"

namespace ramifex::app {

struct StartOptions {
  bool automation = false;         // "--automation": let WebKitWebDriver drive the window
  std::vector<std::string> shell_args;  // the program name and every other argument, for the shell
};

StartOptions parse_start_options(int argc, const char* const* argv);

// Runs the application; the result is the process's exit status.
int run(const shell::AppContext& context, int argc, char** argv);

}  // namespace ramifex::app

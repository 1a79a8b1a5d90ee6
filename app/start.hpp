// Starting the application: the command line, the process's own settings, the shell with the
// dispatcher, the menu handler and the hooks of set-up, open requests and exit, and the
// restart in place when the loop ends with the restart code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/app_context.hpp"

namespace ramifex::app {

struct StartOptions {
  bool automation = false;         // "--automation": let WebKitWebDriver drive the window
  std::vector<std::string> paths;  // every argument not beginning with "--": files to open
};

// Keeps freed memory in the process instead of returning it to the system at once.
void keep_freed_memory();

StartOptions parse_start_options(int argc, const char* const* argv);

class AppHandle;

// Called on the main thread once set-up has succeeded; test builds drive the running
// application through it.
using AfterSetup = std::function<void(const std::shared_ptr<AppHandle>&)>;

// Runs the application, then ends the process with its exit status or restarts it in place.
[[noreturn]] void run(const shell::AppContext& context, int argc, char** argv, AfterSetup after_setup = {});

}  // namespace ramifex::app

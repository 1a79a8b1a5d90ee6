// The desktop shell: a GtkApplication with one window "main" holding the web view that
// shows the embedded page, the application menu, the page bridge and, when asked for,
// automation by WebKitWebDriver.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/shell/app_context.hpp"
#include "platform/shell/command_router.hpp"
#include "platform/shell/menu.hpp"

namespace ramifex::shell {

struct ShellOptions {
  bool automation = false;  // let WebKitWebDriver drive the window
};

struct ShellState;

// What the rest of the application holds of the shell; every member is safe from any thread
// and returns at once.
class ShellHandle {
 public:
  explicit ShellHandle(std::shared_ptr<ShellState> state);

  // Sends a named event with its payload to the page, after everything queued before it.
  void emit(std::string_view event, nlohmann::json payload);

  // Sets the title of the window "main"; nothing when that window does not exist.
  void set_main_window_title(std::string title);

  // Replaces the application menu.
  void set_menu(MenuBar menu);

 private:
  std::shared_ptr<ShellState> state_;
};

class Shell {
 public:
  // `menu_handler` receives the ids of the menu items that are not the shell's own.
  Shell(const AppContext& context, std::shared_ptr<CommandRouter> router, MenuHandler menu_handler,
        ShellOptions options);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  std::shared_ptr<ShellHandle> handle() const { return handle_; }

  // Runs the application's event loop on this (the main) thread until it quits; the result
  // is the process's exit status.
  int run(int argc, char** argv);

 private:
  std::shared_ptr<ShellState> state_;
  std::shared_ptr<ShellHandle> handle_;
};

}  // namespace ramifex::shell

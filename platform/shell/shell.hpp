// The desktop shell: a GtkApplication with one window "main" holding the web view that
// shows the embedded page, the application menu, the page bridge and, when asked for,
// automation by WebKitWebDriver.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/app_context.hpp"
#include "platform/shell/command_router.hpp"
#include "platform/shell/menu.hpp"

namespace ramifex::shell {

struct ShellOptions {
  bool automation = false;  // let WebKitWebDriver drive the window
};

// The application's parts in the shell's life, each called on the main thread.
struct ShellHooks {
  // Once, on the first activation or open request, right after the window "main" exists and
  // before the request's files; an error ends the application with status 1.
  std::function<std::expected<void, std::string>()> setup;
  // The desktop asks to open these URIs (a second launch hands its arguments on this way).
  std::function<void(std::vector<std::string> uris)> open;
  // An exit was requested with this code (none for the user quitting); true prevents it.
  std::function<bool(std::optional<std::int32_t> code)> exit_requested;
  // The exit goes ahead: the last work before the event loop ends. It may block.
  std::function<void()> exit;
  // The page is about to be loaded afresh because it froze or its web process ended; `place`
  // is what the page last mirrored ({drafts, commenting}), null when it never did. Saving it
  // here lets the new page take it back.
  std::function<void(const nlohmann::json& place)> page_reloading;
};

struct ShellState;

// What the rest of the application holds of the shell; every member is safe from any thread
// and returns at once.
class ShellHandle {
 public:
  explicit ShellHandle(std::shared_ptr<ShellState> state);

  // Sends a named event with its payload (JSON text, spliced unparsed) to the page, after
  // everything queued before it. Appends to the page queue and nothing else, so it may be
  // called under any lock.
  void emit(std::string_view event, std::string_view payload_json);

  // Sets the title of the window "main"; nothing when that window does not exist.
  void set_main_window_title(std::string title);

  // Replaces the application menu.
  void set_menu(MenuBar menu);

  // Asks the event loop to exit with `code` (0 when none), through the exit hooks; once an
  // exit has begun, later requests change nothing.
  void request_exit(std::optional<std::int32_t> code);

 private:
  std::shared_ptr<ShellState> state_;
};

class Shell {
 public:
  // `menu_handler` receives the ids of the menu items that are not the shell's own.
  Shell(const AppContext& context, std::shared_ptr<CommandRouter> router, MenuHandler menu_handler,
        ShellOptions options, ShellHooks hooks = {});
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  std::shared_ptr<ShellHandle> handle() const { return handle_; }

  // Becomes the desktop session's one instance, or hands `paths` (opened, or an activation
  // when there are none) to the instance already running and returns 0. The one instance
  // opens `paths` and runs the event loop on this (the main) thread until it quits; the result
  // is the code of the exit request that ended it. The session bus is flushed and closed
  // before returning, so a process started next becomes the instance.
  int run(const char* program, const std::vector<std::string>& paths);

 private:
  std::shared_ptr<ShellState> state_;
  std::shared_ptr<ShellHandle> handle_;
};

}  // namespace ramifex::shell

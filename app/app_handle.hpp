// What the application's logic holds of the desktop shell: the events to the page, the main
// window's title, exit and restart requests, the state registry, and work posted to the main
// thread. The running application implements it over the GTK shell; tests use a recording
// fake. Every member is safe from any thread, returns at once and never waits for the main
// thread (the exit blocks the main thread while it takes canvas mutexes).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/state_registry.hpp"

namespace ramifex::app {

// The exit code that marks an exit request as a restart.
inline constexpr std::int32_t kRestartCode = std::numeric_limits<std::int32_t>::max();

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Queues a named event for the page after everything queued before it; `payload_json` is
  // the payload's JSON text, encoded once by the caller.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Sets the title of the window "main"; nothing when there is none.
  virtual void set_main_window_title(std::string title) = 0;
  // Asks the event loop to exit with `code` (0 when none); a request made after the exit has
  // begun changes nothing.
  virtual void request_exit(std::optional<std::int32_t> code) = 0;
  void request_restart() { request_exit(kRestartCode); }
  virtual StateRegistry& state() = 0;
  // Runs `work` on the main thread at its next turn.
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace ramifex::app

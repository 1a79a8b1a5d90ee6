// The updater's runs: one at a time, from the loop (every six hours after the previous run
// ended), the menu item and the page. Each status change is stored, then told to the
// listener, which sends "update:changed".
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/update/update_backend.hpp"
#include "app/update/update_status.hpp"
#include "core/rt/cancel_token.hpp"

namespace ramifex::app {

class AppHandle;

inline constexpr std::string_view kUpdatesOff = "Updates are off in development builds.";
inline constexpr std::string_view kCheckTimedOut = "Timed out checking for updates.";
inline constexpr std::string_view kDownloadTimedOut = "Timed out downloading the update.";

struct UpdateLimits {
  std::chrono::milliseconds check{30'000};
  std::chrono::milliseconds download{900'000};
  std::chrono::milliseconds interval{21'600'000};  // from the end of one loop run to the next
};

using UpdateListener = std::function<void(const UpdateStatus&)>;

struct Updates {
  Updates(std::string running_version, std::shared_ptr<UpdateBackend> backend, UpdateListener listener, bool enabled,
          UpdateLimits limits = {})
      : running_version(std::move(running_version)),
        limits(limits),
        backend(std::move(backend)),
        listener(std::move(listener)),
        enabled(enabled) {}

  const std::string running_version;
  const UpdateLimits limits;
  const std::shared_ptr<UpdateBackend> backend;  // none when updates are off
  const UpdateListener listener;
  const bool enabled;

  std::mutex status_mutex;
  UpdateStatus status{UpdateIdle{}};  // under status_mutex
};

// Stores the status, releases the mutex, then tells the listener.
void set_update_status(Updates& updates, UpdateStatus status);
UpdateStatus update_status_snapshot(Updates& updates);
// Checking or downloading with `manual` set.
bool update_run_is_manual(Updates& updates);

// One run; returns when it has ended (at once when another run is going on).
void run_update_check(Updates& updates, bool manual);
// A manual run on a thread of its own.
void spawn_update_check(std::shared_ptr<Updates> updates);
// Runs at once, then again `limits.interval` after each run ended, until `stop` is cancelled.
void update_loop(Updates& updates, const rt::CancelToken& stop);

// The listener's body: "update:changed" with the status.
void emit_update_changed(AppHandle& app, const UpdateStatus& status);

}  // namespace ramifex::app

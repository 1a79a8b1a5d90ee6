// The application's shared state, registered once by set-up: the data folder, the provider
// hub, the signal that the start-up provider check is over, and the slot of the open canvas.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/provider_hub.hpp"
#include "core/engine/engine.hpp"
#include "core/rt/ordered_mutex.hpp"
#include "core/rt/watch.hpp"

namespace ramifex::app {

class AppHandle;

inline constexpr std::string_view kNoCanvasOpen = "No canvas is open.";

// Ranked above every engine lock: the sink compares the slot while the canvas is locked.
inline constexpr int kOpenCanvasRank = 900;

// The engine of the open canvas, or nothing. The lock is held only to copy, compare or
// replace the reference, or for a queue append that must not race a replacement.
class OpenCanvasSlot {
 public:
  std::shared_ptr<engine::Engine> get() const;
  // Puts `engine` in the slot and answers the engine it replaces.
  std::shared_ptr<engine::Engine> replace(std::shared_ptr<engine::Engine> engine);
  bool holds(const engine::Engine& engine) const;

  // Runs `work` while the slot still holds `engine` and cannot change; false (nothing run)
  // otherwise. `work` must not take any lock but a leaf one.
  template <class Work>
  bool while_holding(const engine::Engine& engine, Work&& work) const {
    std::lock_guard lock(mutex_);
    if (engine_.get() != &engine) return false;
    work();
    return true;
  }

 private:
  mutable rt::OrderedMutex mutex_{kOpenCanvasRank, "open canvas"};
  std::shared_ptr<engine::Engine> engine_;
};

struct AppState {
  AppState(std::filesystem::path data_folder, std::shared_ptr<ProviderHub> hub,
           rt::WatchReceiver<bool> providers_checked)
      : data_folder(std::move(data_folder)), hub(std::move(hub)), providers_checked(std::move(providers_checked)) {}

  const std::filesystem::path data_folder;
  const std::shared_ptr<ProviderHub> hub;
  const rt::WatchReceiver<bool> providers_checked;
  OpenCanvasSlot open_canvas;
  // Set by the first exit request that was held back for running replies; never cleared.
  std::atomic<bool> quitting{false};
};

// The registered AppState; nullptr before set-up.
std::shared_ptr<AppState> app_state(AppHandle& app);

// The open canvas's engine, or kNoCanvasOpen.
std::expected<std::shared_ptr<engine::Engine>, std::string> open_canvas(const AppState& state);

}  // namespace ramifex::app

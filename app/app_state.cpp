/*
 * Guards the open canvas's engine behind one lock and looks up the shared state.
 */
#include "app/app_state.hpp"

#include "app/app_handle.hpp"

namespace ramifex::app {

std::shared_ptr<engine::Engine> OpenCanvasSlot::get() const {
  std::lock_guard lock(mutex_);
  return engine_;
}

std::shared_ptr<engine::Engine> OpenCanvasSlot::replace(std::shared_ptr<engine::Engine> engine) {
  std::lock_guard lock(mutex_);
  // The old engine goes out to the caller, so a last reference to it is dropped after the lock is
  // released, not under it.
  return std::exchange(engine_, std::move(engine));
}

bool OpenCanvasSlot::holds(const engine::Engine& engine) const {
  std::lock_guard lock(mutex_);
  return engine_.get() == &engine;
}

std::shared_ptr<AppState> app_state(AppHandle& app) { return app.state().find<AppState>(); }

std::expected<std::shared_ptr<engine::Engine>, std::string> open_canvas(const AppState& state) {
  auto engine = state.open_canvas.get();
  if (!engine) return std::unexpected(std::string(kNoCanvasOpen));
  return engine;
}

}  // namespace ramifex::app

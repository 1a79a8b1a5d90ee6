/*
 * Tells whether two paths lead to one canvas folder and replaces the open canvas by another. A
 * switch has two steps in a fixed order: close_canvas_for_switch stops the work of the open
 * engine, then build_canvas_session puts a new engine in the shared slot and answers the command.
 */
#include "app/commands/canvas_switch.hpp"

#include "app/commands/open_view.hpp"
#include "app/quit.hpp"
#include "app/settings_reload.hpp"
#include "core/engine/identity.hpp"

namespace ramifex::app::commands {

namespace fs = std::filesystem;

bool same_canvas_folder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const fs::path canonical_a = fs::canonical(a, error);
  if (error) return false;
  const fs::path canonical_b = fs::canonical(b, error);
  if (error) return false;
  if (canonical_a == canonical_b) return true;
  // An error in this last comparison also counts as two different canvases.
  return fs::equivalent(canonical_a, canonical_b, error) && !error;
}

void close_canvas_for_switch(AppHandle& app, const AppState& state, std::chrono::milliseconds limit) {
  auto engine = open_canvas(state);
  if (!engine) return;
  stop_canvas_work(app, state.data_folder, **engine, limit, kSwitchTimedOut);
}

void build_canvas_session(CommandCall& call, model::Canvas canvas) {
  auto engine = engine::make_engine(std::move(canvas), call.state->hub->build_provider_registry());
  // Taken before the engine enters the slot, while no other command can reach it.
  const model::CanvasView view = fresh_view(*engine);
  call.app->set_main_window_title(view.name);
  auto previous = call.state->open_canvas.replace(engine);
  // An engine leaves the slot only stopped: a switch that overlapped this one may have put
  // in an engine that no one stopped since.
  if (previous && !previous->closing.cancelled()) {
    previous->cancel_all_and_wait(std::chrono::milliseconds(0));
    engine::take_pending_rename(*previous);
  }
  reload_settings(*call.state, *engine);
  answer_view(call, *engine, view);
}

}  // namespace ramifex::app::commands

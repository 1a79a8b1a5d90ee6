/*
 * Turns an exit request into an orderly stop. A request that finds the open canvas busy claims the
 * `quitting` flag and starts a task, which stops the work and then requests the exit again; that
 * request proceeds because the flag is set. The final exit step runs the same stopping routine,
 * possibly alongside the task, so whatever it calls must bear repetition.
 */
#include "app/quit.hpp"

#include <cstdio>

#include "app/app_events.hpp"
#include "core/engine/busy.hpp"
#include "core/engine/identity.hpp"
#include "core/rt/task.hpp"

namespace ramifex::app {

namespace {

void print_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

bool is_busy(const engine::Engine& engine) {
  return !engine::running_threads(engine).empty() || engine::import_count(engine) != 0;
}

}  // namespace

ExitDecision on_exit_requested(const std::shared_ptr<AppHandle>& app, std::optional<std::int32_t> code) {
  auto state = app_state(*app);
  if (!state) return ExitDecision::Proceed;
  auto engine = open_canvas(*state);
  if (!engine || !is_busy(**engine)) return ExitDecision::Proceed;
  // The exchange sets the flag and reads its old value in one step, so of two simultaneous
  // requests just one starts the task.
  if (state->quitting.exchange(true)) return ExitDecision::Proceed;
  spawn_quit_task(app);
  // An absent code differs from kRestartCode, so a plain quit is held back.
  return code == kRestartCode ? ExitDecision::Proceed : ExitDecision::Prevent;
}

void on_exit(AppHandle& app) {
  if (auto state = app_state(app)) stop_replies_for_quit(kReplyStopLimit, app, *state);
}

void stop_replies_for_quit(std::chrono::milliseconds limit, AppHandle& app, const AppState& state) {
  if (auto engine = open_canvas(state)) {
    const bool stopped = (*engine)->cancel_all_and_wait(limit);
    bool renamed = false;
    if (!stopped) {
      print_line(kRepliesDidNotStop);
    } else {
      renamed = finish_pending_rename(app, state.data_folder, **engine);
    }
    if (!renamed && engine::take_pending_rename(**engine)) print_line(kRenameDropped);
  }
  // Outside the canvas check, so sign-ins and agents are stopped even when no canvas is open.
  state.hub->cancel_sign_ins_and_wait(kSignInStopLimit);
  state.hub->hub_shutdown();
}

void spawn_quit_task(std::shared_ptr<AppHandle> app) {
  rt::spawn("quit", [app = std::move(app)] {
    if (auto state = app_state(*app)) stop_replies_for_quit(kReplyStopLimit, *app, *state);
    app->request_exit(0);
  });
}

bool finish_pending_rename(AppHandle& app, const std::filesystem::path& data_folder, engine::Engine& engine) {
  std::optional<engine::RenameOutcome> outcome;
  {
    // The inner block releases the canvas lock before the outcome is reported.
    auto canvas = engine.canvas->lock();
    outcome = engine::apply_pending_rename(*canvas, *engine.busy_map, *engine.import_map, *engine.identity);
  }
  if (!outcome) return false;
  report_rename(app, data_folder, engine, *outcome);
  return true;
}

}  // namespace ramifex::app

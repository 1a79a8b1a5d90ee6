/*
 * Carries what the engine reports to the page as named events. Each report but the rename outcome
 * goes through `send`, which tests the open canvas twice: before the payload is built, and again
 * inside the slot's lock as the event is queued. A settled rename takes its own path through
 * `report_rename`, without that test. The provider functions serve the application rather than one
 * engine: they bring the open canvas's settings up to date and then tell the page.
 */
#include "app/app_events.hpp"

#include <cstdio>
#include <exception>

#include "app/page_events.hpp"
#include "app/settings_reload.hpp"
#include "core/engine/identity.hpp"
#include "core/engine/snapshot.hpp"
#include "core/store/view_state.hpp"

namespace ramifex::app {

namespace {

// A sink operation never throws into the engine: whatever fails (an allocation above all)
// costs that one event.
template <class Work>
void never_throwing(Work&& work) noexcept {
  // The function is noexcept, so an exception that got past this catch would end the process.
  try {
    work();
  } catch (...) {
  }
}

}  // namespace

// The slot's lock is released before the answer returns, so the answer may already be out of date;
// only `emit_if_current_canvas` ties the test to the emit.
bool is_current_canvas(AppHandle& app, const engine::Engine& engine) {
  auto state = app_state(app);
  return state && state->open_canvas.holds(engine);
}

void emit_if_current_canvas(AppHandle& app, const engine::Engine& engine, std::string_view event,
                            std::string_view payload_json) {
  if (auto state = app_state(app)) {
    state->open_canvas.while_holding(engine, [&] { app.emit(event, payload_json); });
  }
}

AppEvents::AppEvents(std::shared_ptr<AppHandle> app, std::shared_ptr<engine::Engine> engine)
    : app_(std::move(app)), engine_(std::move(engine)) {}

template <class Payload>
void AppEvents::send(std::string_view event, Payload&& payload) noexcept {
  never_throwing([&] {
    // The payload is built only for the open canvas: a view counts a revision, and a closed
    // canvas's engine must not count one.
    if (!is_current_canvas(*app_, *engine_)) return;
    // `payload()` is an argument, so it runs before the call and without the slot's lock. If the
    // canvas is replaced meanwhile, the finished payload is dropped by the second test.
    emit_if_current_canvas(*app_, *engine_, event, payload());
  });
}

void AppEvents::turn_delta(std::string_view thread_id, std::string_view text) {
  // Capturing the views by reference is sound because `send` runs the lambda before it returns.
  send(events::kTurnDelta, [&] { return events::string_object({{"threadId", thread_id}, {"text", text}}); });
}

void AppEvents::turn_reset(std::string_view thread_id) {
  send(events::kTurnReset, [&] { return events::string_object({{"threadId", thread_id}}); });
}

void AppEvents::turn_activity(std::string_view thread_id, std::string_view status) {
  send(events::kTurnActivity, [&] { return events::string_object({{"threadId", thread_id}, {"status", status}}); });
}

void AppEvents::turn_done(std::string_view thread_id, std::string_view message_id) {
  send(events::kTurnDone,
       [&] { return events::string_object({{"threadId", thread_id}, {"messageId", message_id}}); });
}

void AppEvents::turn_error(std::string_view thread_id, std::string_view message) {
  send(events::kTurnError, [&] { return events::string_object({{"threadId", thread_id}, {"message", message}}); });
}

void AppEvents::canvas_changed(const model::Canvas& canvas) {
  send(events::kCanvasChanged,
       [&] { return events::canvas_view_payload(engine::canvas_snapshot(*engine_, canvas)); });
}

void AppEvents::rename_settled(const engine::RenameOutcome& outcome) {
  never_throwing([&] {
    // `send` is bypassed, so the outcome for a canvas that is no longer open is still handled.
    if (auto state = app_state(*app_)) report_rename(*app_, state->data_folder, *engine_, outcome);
  });
}

void AppEvents::notice(std::string_view text) {
  send(events::kCanvasNotice, [&] { return events::string_payload(text); });
}

void AppEvents::focus_thread(std::string_view thread_id) {
  send(events::kCanvasFocusThread, [&] { return events::string_object({{"threadId", thread_id}}); });
}

void emit_rename_failed(AppHandle& app, std::string_view message, std::string name) {
  app.emit(events::kCanvasRenameFailed, events::string_payload(message));
  app.set_main_window_title(std::move(name));
}

void report_rename(AppHandle& app, const std::filesystem::path& data_folder, const engine::Engine& engine,
                   const engine::RenameOutcome& outcome) {
  std::string name = engine::canvas_name(engine);
  if (const auto* failed = std::get_if<engine::RenameOutcome::Failed>(&outcome.value)) {
    emit_rename_failed(app, failed->message, std::move(name));
    return;
  }
  // Any outcome but `Failed` must be `Moved`: `std::get` throws on another alternative.
  const auto& moved = std::get<engine::RenameOutcome::Moved>(outcome.value);
  store::move_view_state_entry([&app](std::string_view title) { app.set_main_window_title(std::string(title)); },
                               data_folder, moved.previous, moved.current, name);
}

void emit_providers_changed(AppHandle& app, const AppState& state,
                            std::span<const providers::ProviderStatus> statuses) {
  // With no canvas open the reload is skipped, but the event still goes out. Reloading first means
  // the settings are renewed before the page can hear of the change.
  if (auto engine = open_canvas(state)) reload_settings(state, **engine);
  app.emit(events::kProvidersChanged, events::providers_payload(statuses));
}

void startup_provider_check(AppHandle& app, ProviderHub& hub, rt::WatchSender<bool> checked) {
  auto statuses = hub.refresh_provider_statuses();
  if (auto state = app_state(app)) emit_providers_changed(app, *state, statuses);
  // Raised last, and also without an AppState; with one, a waiter that sees true finds the event
  // already queued.
  checked.send(true);
}

}  // namespace ramifex::app

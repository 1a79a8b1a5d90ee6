// The engine's event sink in the application: each report becomes a page event, sent only
// while the canvas it speaks for is the open one; plus the provider list's event and the
// start-up provider check.
//
// An event with the canvas test is appended to the page queue while the open-canvas slot is
// held and still holds the sink's engine. Opening a canvas replaces the slot before its
// answer is queued, so an event of the old canvas either precedes that answer (which the page
// then supersedes) or is not sent at all: a late reply of a closed canvas never overwrites the
// new one on the page.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/event_sink.hpp"
#include "core/providers/provider_status.hpp"
#include "core/rt/watch.hpp"

namespace ramifex::app {

// True when the open-canvas slot holds that very engine; false with no AppState or canvas.
bool is_current_canvas(AppHandle& app, const engine::Engine& engine);

// Sends the encoded payload under `event` while `engine` is the open canvas; else drops it.
void emit_if_current_canvas(AppHandle& app, const engine::Engine& engine, std::string_view event,
                            std::string_view payload_json);

class AppEvents final : public engine::EventSink {
 public:
  AppEvents(std::shared_ptr<AppHandle> app, std::shared_ptr<engine::Engine> engine);

  void turn_delta(std::string_view thread_id, std::string_view text) override;
  void turn_reset(std::string_view thread_id) override;
  void turn_activity(std::string_view thread_id, std::string_view status) override;
  void turn_done(std::string_view thread_id, std::string_view message_id) override;
  void turn_error(std::string_view thread_id, std::string_view message) override;
  void canvas_changed(const model::Canvas& canvas) override;
  void rename_settled(const engine::RenameOutcome& outcome) override;
  void notice(std::string_view text) override;
  void focus_thread(std::string_view thread_id) override;

 private:
  template <class Payload>
  void send(std::string_view event, Payload&& payload) noexcept;

  std::shared_ptr<AppHandle> app_;
  std::shared_ptr<engine::Engine> engine_;
};

// "canvas:rename-failed" with the message, then the window title back to the kept name.
void emit_rename_failed(AppHandle& app, std::string_view message, std::string name);

// After a rename that waited: its failure is shown, its success moves the saved view along
// and retitles the window.
void report_rename(AppHandle& app, const std::filesystem::path& data_folder, const engine::Engine& engine,
                   const engine::RenameOutcome& outcome);

// Reloads the open canvas's providers and title model, then sends "providers:changed".
void emit_providers_changed(AppHandle& app, const AppState& state,
                            std::span<const providers::ProviderStatus> statuses);

// The first check of every provider after start: its event, then the signal rises.
void startup_provider_check(AppHandle& app, ProviderHub& hub, rt::WatchSender<bool> checked);

}  // namespace ramifex::app

/*
 * Reports the updater's state, starts checks, and restarts the app into a ready update without
 * losing the user's place. A restart passes through a fixed order: take the gate, require a ready
 * update, refuse while work runs, save the place, stop the hub, then request the restart. Nothing
 * is shut down until the place is saved, so a refusal leaves the app running as before. After the
 * restart, resume_take hands the saved place to the caller.
 */
#include "app/commands/update_commands.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/quit.hpp"
#include "app/update/resume_state.hpp"
#include "app/update/updates.hpp"
#include "core/engine/busy.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::app::commands {

namespace {

constexpr std::string_view kNoUpdater = "The updater isn't running.";

// The work that keeps a restart waiting: running replies and files still being read.
std::uint64_t work_count(const engine::Engine& engine) {
  return engine::running_threads(engine).size() + engine::import_count(engine);
}

// Null when no updater is registered. The other commands reject then, while update_restart treats
// it as having no update ready.
std::shared_ptr<Updates> updates_of(CommandCall& call) { return call.app->state().find<Updates>(); }

void update_status(CommandCall& call) {
  auto updates = updates_of(call);
  if (!updates) return call.reply.reject(kNoUpdater);
  call.reply.resolve_text(serialize_update_status(update_status_snapshot(*updates)));
}

void update_check(CommandCall& call) {
  auto updates = updates_of(call);
  if (!updates) return call.reply.reject(kNoUpdater);
  // The answer does not carry the check's outcome; that is read through update_status.
  spawn_update_check(std::move(updates));
  call.reply.resolve_text("null");
}

// The canvas's folder as text for the saved place, or a refusal while a rename still waits.
struct PlaceOfCanvas {
  std::optional<std::string> canvas_path;
  std::optional<std::uint64_t> busy;
};

PlaceOfCanvas place_of_canvas(CommandCall& call, engine::Engine& engine) {
  // Tried before any lock is taken here, and before the path is read, because finishing a rename
  // can change the folder.
  finish_pending_rename(*call.app, call.state->data_folder, engine);
  auto canvas = engine.canvas->lock();
  std::optional<std::string> pending;
  std::string folder;
  {
    // The pending name and the path are read under one lock, so they describe the same moment.
    auto identity = engine.identity->lock();
    pending = identity->pending_name;
    folder = identity->folder_path.string();
  }
  // A waiting rename blocks the restart even with no other work, so the count is raised to at
  // least 1: 0 becomes 1, 3 stays 3.
  if (pending) return {.canvas_path = std::nullopt, .busy = std::max<std::uint64_t>(work_count(engine), 1)};
  return {.canvas_path = text::decode_utf8_lossy(folder), .busy = std::nullopt};
}

void update_restart(CommandCall& call) {
  auto gate = call.app->state().manage(std::make_shared<RestartGate>());
  // Held until this function returns, including the wait for sign-ins. A second request waits here
  // and then sees the flag.
  std::lock_guard serialised(gate->mutex);
  if (gate->restart_requested) return call.reply.forgo();

  std::shared_ptr<engine::Engine> engine = call.state->open_canvas.get();
  const std::uint64_t count = engine ? work_count(*engine) : 0;
  auto updates = updates_of(call);
  // A local copy, so ready points into something that lives to the end of the function.
  const UpdateStatus status = updates ? update_status_snapshot(*updates) : UpdateStatus{UpdateIdle{}};
  const auto* ready = std::get_if<UpdateReady>(&status);
  // Tested before the work count, so without a ready update the request is rejected even while
  // replies run.
  if (!ready) return call.reply.reject(kNoUpdateReady);
  if (count > 0) return call.reply.resolve_text(restart_refusal_json(count));

  ResumeState place{.for_version = ready->version,
                    .canvas_path = std::nullopt,
                    .drafts = call.args.get<std::map<std::string, std::string>>("drafts"),
                    .commenting = std::nullopt};
  if (const auto* commenting = call.args.find<model::Anchor>("commenting")) place.commenting = *commenting;
  if (engine) {
    PlaceOfCanvas canvas = place_of_canvas(call, *engine);
    if (canvas.busy) return call.reply.resolve_text(restart_refusal_json(*canvas.busy));
    place.canvas_path = std::move(canvas.canvas_path);
  }
  // The last step that can refuse. It precedes the shutdown, so a failed save leaves the hub
  // working.
  if (auto saved = save_resume_state(call.state->data_folder, place); !saved) return call.reply.reject(saved.error());

  call.state->hub->cancel_sign_ins_and_wait(kSignInStopLimit);
  call.state->hub->hub_shutdown();
  gate->restart_requested = true;
  call.app->request_restart();
  call.reply.forgo();
}

void resume_take(CommandCall& call) {
  auto updates = updates_of(call);
  if (!updates) return call.reply.reject(kNoUpdater);
  // The running version is passed along because the place was saved for one particular version. No
  // place to hand over answers null, not an error.
  auto place = take_resume_state(call.state->data_folder, updates->running_version);
  call.reply.resolve_text(place ? resume_state_json(*place) : "null");
}

}  // namespace

std::string restart_refusal_json(std::uint64_t count) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // The doubled braces are literal braces to fmt, so a count of 5 gives {"kind":"busy","count":5}.
  return fmt::format(R"({{"kind":"busy","count":{}}})", std::min(count, kMax));
}

void register_update_commands(CommandBodies& bodies) {
  bodies.emplace("update_status", update_status);
  bodies.emplace("update_check", update_check);
  bodies.emplace("update_restart", update_restart);
  bodies.emplace("resume_take", resume_take);
}

}  // namespace ramifex::app::commands

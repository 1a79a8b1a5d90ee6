/*
 * Runs a caller's change on the open canvas while the canvas mutex is held, then answers the
 * command with a view. Both entry points go through run_change, which rejects the reply itself on
 * failure, so a caller that gets nothing back must not answer again. They differ in where the view
 * comes from: the same hold of the mutex, or a second look at the open canvas afterwards. The
 * remaining helpers build the results that a change returns.
 */
#include "app/commands/canvas_change.hpp"

#include <optional>

#include <fmt/format.h>

#include "app/commands/error_text.hpp"
#include "core/engine/snapshot.hpp"

namespace ramifex::app::commands {

namespace {

// Runs the change under the canvas mutex; the view as well when `snapshot`.
struct Changed {
  std::shared_ptr<engine::Engine> engine;
  ViewAnswer around;
  std::optional<model::CanvasView> view;
};

std::optional<Changed> run_change(CommandCall& call, const CanvasChange& change, bool snapshot) {
  auto engine = open_canvas(*call.state);
  if (!engine) {
    call.reply.reject(engine.error());
    return std::nullopt;
  }
  // Changed shares ownership of the engine, so the canvas and its mutex outlive the lock taken on
  // the next line.
  Changed changed{std::move(*engine), {}, std::nullopt};
  auto canvas = changed.engine->canvas->lock();
  auto result = change(*changed.engine, *canvas);
  if (!result) {
    call.reply.reject(error_text(result.error()));
    return std::nullopt;
  }
  changed.around = std::move(*result);
  if (snapshot) changed.view = engine::canvas_snapshot(*changed.engine, *canvas);
  return changed;
}

}  // namespace

void change_and_answer_snapshot(CommandCall& call, const CanvasChange& change) {
  auto changed = run_change(call, change, true);
  if (changed) answer_view(call, *changed->engine, *changed->view, changed->around);
}

void change_and_answer_open_view(CommandCall& call, const CanvasChange& change) {
  auto changed = run_change(call, change, false);
  if (!changed) return;
  // This command's hold on the engine ends before the open canvas is looked up again, which may by
  // now be another one.
  changed->engine.reset();
  auto open = with_open_canvas(*call.state);
  if (!open) return call.reply.reject(open.error());
  answer_view(call, *open->engine, open->view, changed->around);
}

std::unexpected<model::CoreError> refuse(std::string sentence) {
  return std::unexpected(model::CoreError::message(std::move(sentence)));
}

std::unexpected<model::CoreError> no_such_thread(std::string_view thread_id) {
  return refuse(fmt::format("No such thread: {}", thread_id));
}

ChangeResult written(std::expected<void, model::CoreError> write) {
  if (!write) return std::unexpected(std::move(write.error()));
  return ViewAnswer{};
}

// The value must already be JSON: "t1" with its quotes gives "[" before the view and ,"t1"] after
// it.
ViewAnswer view_and(std::string_view value_json) { return ViewAnswer{"[", fmt::format(",{}]", value_json)}; }

}  // namespace ramifex::app::commands

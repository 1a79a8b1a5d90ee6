/*
 * Puts a view's JSON text into an answer and queues it only while the view's engine is still the
 * open one. The other answers here end in answer_view, which tries to queue the text and, when the
 * engine has been replaced, takes a fresh view of the canvas open now and tries again, until a
 * text is queued or no canvas is open.
 */
#include "app/commands/open_view.hpp"

#include "core/engine/snapshot.hpp"
#include "core/store/canvas_view_json.hpp"

namespace ramifex::app::commands {

namespace {

std::string answer_text(const model::CanvasView& view, const ViewAnswer& around) {
  std::string text = around.before;
  store::serialize_canvas_view(view, text);
  text += around.after;
  return text;
}

}  // namespace

model::CanvasView fresh_view(engine::Engine& engine) {
  auto canvas = engine.canvas->lock();
  return engine::canvas_snapshot(engine, *canvas);
}

std::expected<OpenView, std::string> with_open_canvas(const AppState& state) {
  auto engine = open_canvas(state);
  if (!engine) return std::unexpected(std::move(engine.error()));
  // Taken before the return, which moves the engine pointer away.
  model::CanvasView view = fresh_view(**engine);
  return OpenView{std::move(*engine), std::move(view)};
}

void answer_view(CommandCall& call, const engine::Engine& engine, const model::CanvasView& view,
                 const ViewAnswer& around) {
  // Serialized before while_holding is entered, so that its callback has nothing to do but queue
  // the text.
  std::string text = answer_text(view, around);
  const engine::Engine* shown = &engine;
  std::shared_ptr<engine::Engine> current;  // keeps the replacement's engine alive
  while (!call.state->open_canvas.while_holding(*shown, [&] { call.reply.resolve_text(text); })) {
    auto open = with_open_canvas(*call.state);
    if (!open) {
      call.reply.reject(open.error());
      return;
    }
    current = std::move(open->engine);
    shown = current.get();
    text = answer_text(open->view, around);
  }
}

void answer_open_view(CommandCall& call) {
  auto open = with_open_canvas(*call.state);
  if (!open) {
    call.reply.reject(open.error());
    return;
  }
  answer_view(call, *open->engine, open->view);
}

}  // namespace ramifex::app::commands

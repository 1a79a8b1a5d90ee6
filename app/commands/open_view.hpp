// Answers that carry the open canvas's view. The page orders views by revision, which starts
// again with every engine, so a view is queued only while its engine is still the open one;
// a view of a canvas that was closed meanwhile is replaced by one of the canvas open now.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/commands/command_call.hpp"
#include "core/engine/engine.hpp"
#include "core/model/canvas_view.hpp"

namespace ramifex::app::commands {

struct OpenView {
  std::shared_ptr<engine::Engine> engine;
  model::CanvasView view;
};

// A fresh view (a new revision) taken under the canvas mutex.
model::CanvasView fresh_view(engine::Engine& engine);

// The open canvas with a fresh view, or "No canvas is open.".
std::expected<OpenView, std::string> with_open_canvas(const AppState& state);

// The JSON text around the view in the whole answer, e.g. "[" and ",\"t_1\"]".
struct ViewAnswer {
  std::string before;
  std::string after;
};

// Answers `before`, the view, `after`, as described above.
void answer_view(CommandCall& call, const engine::Engine& engine, const model::CanvasView& view,
                 const ViewAnswer& around = {});

// Answers a fresh view of the open canvas, or "No canvas is open.".
void answer_open_view(CommandCall& call);

}  // namespace ramifex::app::commands

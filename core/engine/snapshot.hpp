#pragma once
// The open canvas as the page receives it: a copy of its records taken under the canvas
// mutex, with the threads replying, the files still being read, the attachments whose text is
// missing, each thread's context size, and a revision that orders the views of one engine.
#include "core/engine/engine.hpp"
#include "core/model/canvas.hpp"
#include "core/model/canvas_view.hpp"

namespace ramifex::engine {

// The caller holds the canvas mutex and passes the locked canvas.
model::CanvasView canvas_snapshot(Engine& engine, const model::Canvas& canvas);

}  // namespace ramifex::engine

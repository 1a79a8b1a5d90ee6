// The shape of the commands that change the open canvas: tests, change and writes under one
// hold of the canvas mutex, then the answer with the view. A failure is answered with its
// sentence; a failed write keeps the change in memory, and the next successful write of that
// file stores it.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/commands/command_call.hpp"
#include "app/commands/open_view.hpp"
#include "core/engine/engine.hpp"
#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"

namespace ramifex::app::commands {

// What the answer carries around the view (e.g. a new thread's id), or why nothing changed.
using ChangeResult = std::expected<ViewAnswer, model::CoreError>;
using CanvasChange = std::function<ChangeResult(engine::Engine& engine, model::Canvas& canvas)>;

// The view is taken while the mutex is still held, so it shows exactly this change.
void change_and_answer_snapshot(CommandCall& call, const CanvasChange& change);

// The view is taken afresh once the mutex is released (the canvas open at that moment).
void change_and_answer_open_view(CommandCall& call, const CanvasChange& change);

// The failure of a test, with its sentence.
std::unexpected<model::CoreError> refuse(std::string sentence);

// "No such thread: {}".
std::unexpected<model::CoreError> no_such_thread(std::string_view thread_id);

// A write's outcome as the change's: nothing around the view, or the write's error.
ChangeResult written(std::expected<void, model::CoreError> write);

// The answer's text after the view for [view, value]: "," value "]".
ViewAnswer view_and(std::string_view value_json);

}  // namespace ramifex::app::commands

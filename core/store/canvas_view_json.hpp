#pragma once
// The JSON text of a CanvasView that the page receives: compact, with the records in
// exactly the form of their files, and each thread as an object of its own.
#include <string>

#include "core/json/stream_writer.hpp"
#include "core/model/canvas_view.hpp"
#include "core/model/thread.hpp"

namespace ramifex::store {

// A thread as the page sees it: "createdAt", "parent" and "usage" null when absent,
// "namedByUser" always written, the messages and notes nested.
void write_thread(json::StreamWriter& out, const model::Thread& thread);
void write_import_ticket(json::StreamWriter& out, const model::ImportTicket& ticket);

// Appends the compact JSON text of the view; every record serializes.
void serialize_canvas_view(const model::CanvasView& view, std::string& out);

}  // namespace ramifex::store

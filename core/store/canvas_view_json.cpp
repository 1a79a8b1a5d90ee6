/*
 * Builds the compact JSON of a view by walking it once and appending to the caller's string.
 * Manifest, shelf, notes and attachments go through the writers that belong to their files, so a
 * change to one of those forms reaches the page as well; threads, messages and import tickets are
 * written here. The size of the last view is kept in a static shared by all calls and only guides
 * how much room is reserved.
 */
#include "core/store/canvas_view_json.hpp"

#include <atomic>

#include "core/json/anchor.hpp"
#include "core/store/attachments_index.hpp"
#include "core/store/canvas_file.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/shelf_file.hpp"
#include "core/store/thread_notes_file.hpp"
#include "core/text/instant.hpp"

namespace ramifex::store {

namespace {

void write_time(json::StreamWriter& out, const text::Instant& instant) {
  out.string(text::format_rfc3339(instant));
}

void write_message(json::StreamWriter& out, const model::Message& message) {
  out.begin_object();
  out.key("id");
  out.string(message.id);
  out.key("role");
  out.string(model::message_role_word(message.role));
  out.key("createdAt");
  write_time(out, message.created);
  out.key("blocks");
  out.begin_array();
  for (const model::Block& block : message.blocks) {
    out.begin_object();
    out.key("id");
    out.string(block.id);
    out.key("md");
    out.string(block.md);
    out.key("depth");
    out.unsigned_integer(block.depth);
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

// An empty list is written as an empty array, not as null.
void write_ids(json::StreamWriter& out, const std::vector<std::string>& ids) {
  out.begin_array();
  for (const std::string& id : ids) out.string(id);
  out.end_array();
}

}  // namespace

void write_thread(json::StreamWriter& out, const model::Thread& thread) {
  out.begin_object();
  out.key("id");
  out.string(thread.id);
  out.key("name");
  out.string(thread.name);
  out.key("description");
  out.string(thread.description);
  out.key("model");
  out.string(thread.model);
  out.key("parent");
  if (thread.parent) {
    json::anchor_to_json(*thread.parent, out);
  } else {
    out.null();
  }
  out.key("createdAt");
  write_time(out, thread.created);
  out.key("messages");
  out.begin_array();
  for (const model::Message& message : thread.messages) write_message(out, message);
  out.end_array();
  out.key("notes");
  write_thread_notes(out, thread.notes);
  out.key("usage");
  // Absence shows at two levels: a thread without usage has null here, while usage without a cost
  // is an object whose "costUsd" is null.
  if (thread.usage) {
    write_token_usage(out, *thread.usage);
  } else {
    out.null();
  }
  out.key("namedByUser");
  out.boolean(thread.named_by_user);
  out.end_object();
}

void write_import_ticket(json::StreamWriter& out, const model::ImportTicket& ticket) {
  out.begin_object();
  out.key("ticket");
  out.string(ticket.ticket);
  out.key("name");
  out.string(ticket.name);
  out.key("kind");
  out.string(attachments::attachment_kind_word(ticket.kind));
  out.key("threadId");
  if (ticket.thread_id) {
    out.string(*ticket.thread_id);
  } else {
    out.null();
  }
  out.end_object();
}

namespace {

// Keys and values must alternate and each begin needs its end, in this order. "data" is closed
// before "busy", so the records sit inside it and the state around them sits beside it.
void serialize_view_body(const model::CanvasView& view, std::string& text) {
  json::StreamWriter out(text, json::StreamWriter::Style::Compact);
  out.begin_object();
  out.key("name");
  out.string(view.name);

  out.key("data");
  out.begin_object();
  out.key("manifest");
  write_manifest(out, view.data.manifest);
  out.key("threads");
  out.begin_object();
  for (const auto& [id, thread] : view.data.threads) {
    // The key comes from the map, while write_thread writes the thread's own id; opening a canvas
    // has checked that the two agree.
    out.key(id);
    write_thread(out, thread);
  }
  out.end_object();
  out.key("shelf");
  write_shelf(out, view.data.shelf);
  out.key("attachments");
  write_attachments(out, view.data.attachments);
  out.end_object();

  out.key("busy");
  write_ids(out, view.busy);
  out.key("revision");
  out.unsigned_integer(view.revision);
  out.key("imports");
  out.begin_array();
  for (const model::ImportTicket& ticket : view.imports) write_import_ticket(out, ticket);
  out.end_array();
  out.key("missing");
  write_ids(out, view.missing);
  out.key("contextChars");
  out.begin_object();
  for (const auto& [id, chars] : view.context_chars) {
    out.key(id);
    out.unsigned_integer(chars);
  }
  out.end_object();
  out.end_object();
}

}  // namespace

void serialize_canvas_view(const model::CanvasView& view, std::string& text) {
  // Views of one canvas weigh about the same from one change to the next, and a view can be
  // megabytes: room for the last one's size spares the copies of a string growing by doubling.
  static std::atomic<std::size_t> last_size = 0;
  // The string may already hold text. Its length is taken off again below, so only the view's own
  // size is remembered.
  const std::size_t start = text.size();
  // Adds a sixteenth for growth: after a view of 1,600,000 bytes, room for 1,700,000 is reserved.
  // The first call reserves nothing extra. Relaxed order is enough because the number is a hint; a
  // stale one costs a reallocation, not a wrong result.
  text.reserve(start + last_size.load(std::memory_order_relaxed) * 17 / 16);
  serialize_view_body(view, text);
  last_size.store(text.size() - start, std::memory_order_relaxed);
}

}  // namespace ramifex::store

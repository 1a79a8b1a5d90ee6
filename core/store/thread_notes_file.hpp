#pragma once
// The thread notes file "threads/{id}.json": the JSON form of a thread's notes, written
// pretty for the file and compact for the page, and its strict reader.
#include <expected>
#include <string>
#include <string_view>

#include "core/json/error.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/thread_notes.hpp"

namespace ramifex::store {

// The notes as one JSON object in the writer's style: "comments", "marks", "merges",
// "deliveries" and "inherited" always, then "staged", "attached" and "documents" only
// when not empty; maps in byte order of their message ids.
void write_thread_notes(json::StreamWriter& out, const model::ThreadNotes& notes);

// The whole text of the notes file: the pretty form and one line feed.
std::string serialize_thread_notes(const model::ThreadNotes& notes);

// Reads a notes file; a refusal is the reader's error with the place where reading stopped.
std::expected<model::ThreadNotes, json::Error> deserialize_thread_notes(std::string_view text);

}  // namespace ramifex::store

#pragma once
// The thread file "threads/{id}.md": a frontmatter of JSON-valued lines between "---" lines,
// then per message a marker line and a heading, per block a marker line and its text.
// save_thread writes it together with the notes file; parse_thread_md reads it back.
#include <expected>
#include <string>
#include <string_view>

#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"
#include "core/model/thread.hpp"

namespace ramifex::store {

// The markdown text of a thread, as save_thread writes it.
std::string render_thread_md(const model::Thread& thread);

// Writes "threads/{id}.md" and then "threads/{id}.json" of one thread of the canvas.
// "invalid thread id: {}" and "no such thread: {}" are CoreError::Message; a file-system
// failure is CoreError::Io (the notes file is not written when the markdown write fails).
std::expected<void, model::CoreError> save_thread(const model::Canvas& canvas,
                                                  std::string_view thread_id);

// Writes only "threads/{id}.json", with the errors of save_thread: for a change to notes that
// the markdown does not show (it shows only the attached files and documents of messages).
std::expected<void, model::CoreError> save_thread_notes(const model::Canvas& canvas,
                                                        std::string_view thread_id);

// A thread with its fields, messages and blocks and empty notes, or the first fault of
// the text in the reader's words.
std::expected<model::Thread, std::string> parse_thread_md(std::string_view text);

}  // namespace ramifex::store

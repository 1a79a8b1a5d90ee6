/*
 * Renders a thread as markdown and saves it beside a JSON file of its notes. Both save functions
 * start with thread_to_save, which checks the id, finds the thread and makes sure the folder
 * exists, and both finish in write_notes_file; save_thread writes the markdown in between. The
 * text is shaped to be read back line by line: frontmatter values stay on one line, an empty line
 * precedes each marker, and block text that looks like a marker is escaped.
 */
#include "core/store/thread_md.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "core/json/anchor.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/ids.hpp"
#include "core/store/atomic_write.hpp"
#include "core/store/canvas_file.hpp"
#include "core/store/thread_md_lines.hpp"
#include "core/store/thread_notes_file.hpp"

namespace ramifex::store {

namespace fs = std::filesystem;
using model::Attached;
using model::CoreError;
using model::Message;
using model::MessageRole;
using model::Thread;

namespace {

// For people reading the file: the reader takes the role from the marker line, not from this
// heading.
std::string_view heading_of(MessageRole role) {
  switch (role) {
    case MessageRole::User: return "### You";
    case MessageRole::Assistant: return "### Assistant";
    case MessageRole::Document: return "### Document";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new role lacks a case.
  return "### You";
}

void frontmatter_string(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ": ";
  // JSON quoting turns a line feed inside the value into an escape, which keeps the entry on the
  // single line the reader expects.
  json::append_quoted(out, value);
  out += '\n';
}

void frontmatter_usage(std::string& out, const model::TokenUsage& usage) {
  out += "usage: ";
  // Compact style is needed here and for the parent: the reader parses each frontmatter line on
  // its own, so a value spread over several lines would be refused.
  json::StreamWriter json(out, json::StreamWriter::Style::Compact);
  write_token_usage(json, usage);
  out += '\n';
}

void frontmatter_parent(std::string& out, const model::Anchor& parent) {
  out += "parent: ";
  json::StreamWriter json(out, json::StreamWriter::Style::Compact);
  json::anchor_to_json(parent, json);
  out += '\n';
}

// The attached files of a message: the document behind a document message, the items
// sent with any other.
void attached_file_lines(std::string& out, const Thread& thread, const Message& message) {
  const auto line = [&out](const Attached& item) {
    // Attached items of any other alternative get no line in the markdown.
    if (const auto* file = std::get_if<Attached::File>(&item.value)) {
      out += attached_file_line(file->id, file->name);
      out += '\n';
    }
  };
  // A document message looks only in notes.documents, even if notes.attached has an entry for its
  // id. A message without an entry writes nothing.
  if (message.role == MessageRole::Document) {
    const auto found = thread.notes.documents.find(message.id);
    if (found != thread.notes.documents.end()) line(found->second);
    return;
  }
  const auto found = thread.notes.attached.find(message.id);
  if (found == thread.notes.attached.end()) return;
  for (const Attached& item : found->second) line(item);
}

// Writes one line more than the text has line feeds, so the ending survives: "a" becomes one line,
// "a\n" becomes "a" and an empty line, and an empty text becomes one empty line.
void block_text(std::string& out, std::string_view md) {
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = md.find('\n', at);
    const std::string_view line = md.substr(at, lf == std::string_view::npos ? md.npos : lf - at);
    // A text line "<!-- rx:b" is written as "\<!-- rx:b"; the reader would otherwise take it for a
    // marker and fail or split the block.
    if (needs_marker_escape(line)) out += '\\';
    out += line;
    out += '\n';
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
}

std::expected<void, CoreError> create_threads_folder(const fs::path& folder) {
  std::error_code error;
  // Missing parents are created too, so a canvas folder that is gone comes into being again.
  fs::create_directories(folder, error);  // mode 0777 less the umask; an existing folder is fine
  if (error) {
    return std::unexpected(CoreError::io(model::IoError::from_errno(error.value())));
  }
  return {};
}

// Enough room for the whole text, so it is built without being moved as it grows.
std::size_t estimated_size(const Thread& thread) {
  // Only a reservation. The parent anchor, attached-file lines and escapes aren't counted; if they
  // exceed the spare room the string simply grows.
  std::size_t size = 512 + thread.name.size() + thread.description.size() + thread.model.size();
  for (const Message& message : thread.messages) {
    size += 128;
    for (const model::Block& block : message.blocks) size += block.md.size() + 48;
  }
  return size;
}

}  // namespace

std::string render_thread_md(const Thread& thread) {
  std::string out;
  out.reserve(estimated_size(thread));
  out += "---\n";
  frontmatter_string(out, "id", thread.id);
  frontmatter_string(out, "name", thread.name);
  frontmatter_string(out, "description", thread.description);
  frontmatter_string(out, "model", thread.model);
  if (thread.usage) frontmatter_usage(out, *thread.usage);
  // Written only when true; without the line the reader leaves the flag as a new Thread has it.
  if (thread.named_by_user) out += "namedByUser: true\n";
  if (thread.parent) frontmatter_parent(out, *thread.parent);
  frontmatter_string(out, "created", text::format_rfc3339(thread.created));
  out += "---\n";
  for (const Message& message : thread.messages) {
    // This empty line belongs to the format, as does the one before each block marker. The reader
    // drops one empty line from the end of a block when a marker follows: "a" before another
    // marker reads as "a" and an empty line, and comes back as "a".
    out += '\n';
    out += message_marker_line(message.id, message.role, message.created);
    out += '\n';
    out += heading_of(message.role);
    out += '\n';
    // These lines stand before the first block marker, where the reader has no open block and
    // drops them. Editing them in the file changes nothing; each save draws them from the notes
    // again.
    attached_file_lines(out, thread, message);
    for (const model::Block& block : message.blocks) {
      out += '\n';
      out += block_marker_line(block.id, block.depth);
      out += '\n';
      block_text(out, block.md);
    }
  }
  return out;
}

namespace {

// A thread to save: its record, its files' folder (which exists once this returns) and the
// stem of its files' names.
struct ThreadToSave {
  // Refers into canvas.threads, so this record must not outlive the canvas or a removal of the
  // thread.
  const Thread& thread;
  fs::path folder;
  std::string stem;
};

std::expected<ThreadToSave, CoreError> thread_to_save(const model::Canvas& canvas, std::string_view thread_id) {
  // Both checks come before the folder is created, so a refused id leaves no trace on disk; the id
  // later serves as the stem of the file names.
  if (!model::is_valid_id(thread_id, model::THREAD_PREFIX)) {
    return std::unexpected(CoreError::message(fmt::format("invalid thread id: {}", thread_id)));
  }
  const auto found = canvas.threads.find(std::string(thread_id));
  if (found == canvas.threads.end()) {
    return std::unexpected(CoreError::message(fmt::format("no such thread: {}", thread_id)));
  }
  fs::path folder = canvas.path / "threads";
  if (auto created = create_threads_folder(folder); !created) return std::unexpected(created.error());
  return ThreadToSave{found->second, std::move(folder), std::string(thread_id)};
}

std::expected<void, CoreError> write_notes_file(const ThreadToSave& files) {
  return save_canvas_file(files.folder / (files.stem + ".json"), serialize_thread_notes(files.thread.notes));
}

}  // namespace

std::expected<void, CoreError> save_thread(const model::Canvas& canvas,
                                           std::string_view thread_id) {
  auto files = thread_to_save(canvas, thread_id);
  if (!files) return std::unexpected(files.error());
  if (auto saved = save_canvas_file(files->folder / (files->stem + ".md"), render_thread_md(files->thread)); !saved) {
    return saved;
  }
  // The markdown is already saved at this point. If the notes fail, the error is returned and the
  // two files may disagree until a later save succeeds.
  return write_notes_file(*files);
}

std::expected<void, CoreError> save_thread_notes(const model::Canvas& canvas, std::string_view thread_id) {
  auto files = thread_to_save(canvas, thread_id);
  if (!files) return std::unexpected(files.error());
  return write_notes_file(*files);
}

}  // namespace ramifex::store

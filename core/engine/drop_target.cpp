/*
 * Puts dropped material on threads of the canvas, either staged on an existing thread or as the
 * opening document of a new one. Targets can be validated up front without touching the canvas.
 * The functions that change it update the thread in memory and then save, passing on the first
 * failure they meet. Plain text goes through an escaping step that turns it into markdown blocks,
 * while markdown is split as it stands.
 */
#include "core/engine/drop_target.hpp"

#include <algorithm>

#include "core/context/context_item.hpp"
#include "core/model/blocks.hpp"
#include "core/model/ids.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/text/instant.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::engine {

namespace {

// Covers the four ASCII runs around the digits and letters. Bytes of multi-byte UTF-8 characters
// fall outside them, so such characters are not split by a backslash.
bool is_ascii_punctuation(char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Puts a backslash before each punctuation character so markdown shows it literally: a*b becomes
// a\*b.
std::string escaped_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (is_ascii_punctuation(c)) out += '\\';
    out += c;
  }
  return out;
}

// The lines of a text: split at line feeds, a carriage return before one dropped, no empty
// last line after a final line feed.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a carriage return directly before a line feed is dropped; one at the very end of the
    // text stays in the line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::expected<void, model::CoreError> set_frame(model::Canvas& canvas, const std::string& thread_id,
                                                const std::optional<store::Frame>& frame) {
  if (!frame) return {};
  return store::set_thread_frames(canvas, {store::ThreadFrame{thread_id, *frame}});
}

}  // namespace

// A shelf-only target has nothing to check and passes, as does a new thread without a frame, but a
// given frame needs both sides above zero.
std::expected<void, std::string> validate_drop_target(const model::ThreadMap& threads, const DropTarget& target) {
  if (const auto* thread = std::get_if<DropTarget::Thread>(&target.value)) {
    if (!threads.contains(thread->thread_id)) return std::unexpected(model::no_such_thread_message(thread->thread_id));
  } else if (const auto* fresh = std::get_if<DropTarget::NewThread>(&target.value)) {
    if (fresh->frame && (fresh->frame->w <= 0 || fresh->frame->h <= 0)) {
      return std::unexpected(std::string(store::WINDOW_NEEDS_SIZE));
    }
  }
  return {};
}

std::expected<void, model::CoreError> stage_attachment(model::Canvas& canvas, std::string_view thread_id,
                                                       const model::Attached& item) {
  auto thread = canvas.threads.find(std::string(thread_id));
  if (thread == canvas.threads.end()) {
    return std::unexpected(model::CoreError::message(model::no_such_thread_message(thread_id)));
  }
  // Comes after the lookup, so an unknown thread id fails before the canvas is changed.
  if (auto raised = store::raise_to_format_2(canvas); !raised) return raised;
  std::vector<model::Attached>& staged = thread->second.notes.staged;
  if (std::ranges::none_of(staged, [&](const model::Attached& had) { return context::attached_eq(had, item); })) {
    staged.push_back(item);
  }
  return store::save_thread(canvas, thread->first);
}

std::expected<std::string, model::CoreError> create_drop_thread(model::Canvas& canvas, std::string_view model,
                                                                std::string_view name,
                                                                const std::optional<store::Frame>& frame) {
  auto id = store::create_root_thread(canvas, model, name);
  if (!id) return id;
  if (auto framed = set_frame(canvas, *id, frame); !framed) return std::unexpected(framed.error());
  return id;
}

std::expected<std::string, model::CoreError> create_seeded_thread(model::Canvas& canvas, std::string_view model,
                                                                  std::string name, model::Attached item,
                                                                  std::string_view text, bool escape,
                                                                  const std::optional<store::Frame>& frame) {
  // Checked before the format is raised or a thread is added, so a blank model leaves the canvas
  // as it was.
  if (text::is_blank(model)) return std::unexpected(model::CoreError::message(std::string(store::MODEL_REQUIRED)));
  if (auto raised = store::raise_to_format_2(canvas); !raised) return std::unexpected(raised.error());
  const std::string id = store::add_thread(canvas, std::move(name), std::string(model), std::nullopt, {});
  auto thread = canvas.threads.find(id);
  if (thread == canvas.threads.end()) {
    return std::unexpected(model::CoreError::message(model::no_such_thread_message(id)));
  }
  const std::string message_id = model::new_id(model::MESSAGE_PREFIX);
  thread->second.messages.push_back(model::Message{message_id, model::MessageRole::Document, text::Instant::now(),
                                                   escape ? plain_text_blocks(text) : model::split_into_blocks(text)});
  // Filed under the message's id, where visit_own_items looks it up; without this record it would
  // fall back to a file with an empty id, named after the thread.
  thread->second.notes.documents[message_id] = std::move(item);
  if (auto saved = store::save_thread(canvas, id); !saved) return std::unexpected(saved.error());
  if (auto saved = store::save_manifest(canvas); !saved) return std::unexpected(saved.error());
  // The frame is set last, once thread and manifest are saved, so a failure here is reported
  // although the thread already exists.
  if (auto framed = set_frame(canvas, id, frame); !framed) return std::unexpected(framed.error());
  return id;
}

// Gathers escaped lines until a blank one closes the paragraph. For example, the lines "a", "",
// "b*", "c" give two blocks, the first "a" and the second "b\*" and "c" joined by a hard break.
std::vector<model::Block> plain_text_blocks(std::string_view text) {
  std::vector<model::Block> blocks;
  std::string paragraph;
  auto end_paragraph = [&] {
    if (paragraph.empty()) return;
    // The exchange leaves the paragraph empty, so several blank lines in a row, or blank lines at
    // the end, add no empty blocks.
    blocks.push_back(model::Block{model::new_id(model::BLOCK_PREFIX), std::exchange(paragraph, {}), 0});
  };
  for (std::string_view line : text_lines(text)) {
    if (text::is_blank(line)) {
      end_paragraph();
      continue;
    }
    // Two spaces before a line feed are a markdown hard break; a bare line feed would let the
    // lines flow together.
    if (!paragraph.empty()) paragraph += "  \n";
    paragraph += escaped_line(line);
  }
  end_paragraph();
  return blocks;
}

std::string name_without_extension(std::string_view name) {
  // Searching from the end removes only the last extension: "a.tar.gz" becomes "a.tar", and ".env"
  // becomes an empty name.
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace ramifex::engine

/*
 * Flattens a sequence of context items into model turns. The renderer takes items in order:
 * consecutive blocks of one message gather in an open group, and an item of another kind closes
 * that group before adding its own turn or text. Notes are the exception to one item making a
 * turn, since they wait as text until the next user turn is written. The helpers below the
 * renderer build the labels and note lines it uses, and calling finish closes the last group.
 */
#include "core/context/render.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>

#include "core/model/cli_transcript.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::context {
namespace {

// The blocks of the message being read, waiting to become one turn.
struct MessageGroup {
  // These pointers and the text views borrow from the items being rendered, so the items must stay
  // in place until the group is flushed.
  const std::string* thread_id;
  const std::string* message_id;
  model::MessageRole role;
  std::vector<std::string_view> texts;
};

class Renderer {
 public:
  void add(const BlockItem& item) {
    // Both ids must match. Another item between two blocks of one message has already closed the
    // group, so those blocks end up in two turns.
    if (group_ && *group_->thread_id == item.thread_id && *group_->message_id == item.message_id) {
      group_->texts.push_back(item.md);
      return;
    }
    flush();
    group_ = MessageGroup{&item.thread_id, &item.message_id, item.role, {item.md}};
  }

  void add(const MergedItem& item) {
    flush();
    turns_.push_back(model::Turn{model::Turn::Context{merged_label(item.merge.source_name),
                                                      model::render_turns(item.merge.slice),
                                                      std::nullopt}});
  }

  void add(const NotesItem& item) {
    flush();
    // Appended rather than assigned, so two batches of notes that arrive before the same user turn
    // both lead it, in order.
    pending_notes_ += notes_text(item.notes);
  }

  void add(const AttachmentItem& item) {
    flush();
    std::visit([&](const auto& attached) { add_attached(attached); }, item.attached.value);
  }

  void add(const DocumentItem& item) {
    flush();
    std::string label = std::visit(
        [](const auto& document) -> std::string {
          using T = std::decay_t<decltype(document)>;
          if constexpr (std::is_same_v<T, model::Attached::File>) {
            return document_label(document.name);
          } else {
            return from_label(document.source_name);
          }
        },
        item.document.value);
    // The suffix goes after the closing quote of the label, as in: Document "a.pdf" (up to the
    // part being discussed).
    if (!item.whole) label += kPartialDocumentSuffix;
    std::vector<std::string_view> texts;
    for (const model::Block& block : item.blocks) texts.push_back(block.md);
    turns_.push_back(model::Turn{
        model::Turn::Context{std::move(label), fmt::format("{}", fmt::join(texts, "\n\n")), std::nullopt}});
  }

  std::vector<model::Turn> finish() {
    flush();
    return std::move(turns_);
  }

 private:
  void add_attached(const model::Attached::File& file) {
    // Empty text together with an id is the form collect_document_refs recognises as a reference
    // to the file itself.
    turns_.push_back(model::Turn{model::Turn::Context{document_label(file.name), "", file.id}});
  }
  void add_attached(const model::Attached::Block& block) {
    turns_.push_back(
        model::Turn{model::Turn::Context{from_label(block.source_name), block.md, std::nullopt}});
  }

  // Closes the open group, if there is one, into a single turn with a blank line between block
  // texts. Resetting the group makes a second call do nothing.
  void flush() {
    if (!group_) return;
    std::string text = fmt::format("{}", fmt::join(group_->texts, "\n\n"));
    if (group_->role == model::MessageRole::Assistant) {
      turns_.push_back(model::Turn{model::Turn::Assistant{std::move(text)}});
    } else {
      // Only this branch uses up the pending notes; an assistant turn in between leaves them
      // waiting.
      turns_.push_back(model::Turn{model::Turn::User{pending_notes_ + text}});
      pending_notes_.clear();
    }
    group_.reset();
  }

  std::vector<model::Turn> turns_;
  std::optional<MessageGroup> group_;
  std::string pending_notes_;
};

}  // namespace

std::string merged_label(std::string_view source_name) {
  return fmt::format("Merged from {}", source_name);
}

std::string document_label(std::string_view file_name) {
  return fmt::format("Document \"{}\"", file_name);
}

std::string from_label(std::string_view source_name) {
  return fmt::format("From \"{}\"", source_name);
}

std::string note_quote(std::string_view block_text) {
  const std::string collapsed = fmt::format("{}", fmt::join(text::split_words(block_text), " "));
  // The limit counts scalar values after collapsing: 200 are returned unchanged, while 201 become
  // the first 200 plus the ellipsis.
  if (text::count_scalars(collapsed) <= kQuoteLimit) return collapsed;
  return fmt::format("{}…", text::first_scalars(collapsed, kQuoteLimit));
}

std::string note_line(const model::Note& note) {
  const std::string quote = note_quote(note.block_text);
  switch (note.kind) {
    case model::NoteKind::Comment:
      return fmt::format("- Comment on \"{}\": {}", quote, note.text.value_or(""));
    case model::NoteKind::Confirm:
      return fmt::format("- Confirmed: \"{}\"", quote);
    case model::NoteKind::Reject:
      return fmt::format("- Rejected: \"{}\"", quote);
    case model::NoteKind::Withdraw:
      return fmt::format("- Withdrew earlier mark on: \"{}\"", quote);
  }
  return {};
}

std::string notes_text(const std::vector<model::Note>& notes) {
  std::string text(kNotesHeading);
  for (const model::Note& note : notes) {
    text += '\n';
    text += note_line(note);
  }
  // The first line feed ends the last note line and the second makes the blank line that keeps the
  // notes apart from the message text.
  text += "\n\n";
  return text;
}

std::vector<model::Turn> render_notes_context(std::span<const ContextItem> items) {
  Renderer renderer;
  for (const ContextItem& item : items) {
    // The item's type selects the add overload, so a new kind of context item needs an overload of
    // its own.
    std::visit([&](const auto& each) { renderer.add(each); }, item);
  }
  return renderer.finish();
}

}  // namespace ramifex::context

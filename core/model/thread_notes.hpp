#pragma once
// Everything about a thread that is not conversation text: comments and confirm/reject
// marks on its blocks, slices of other threads merged into it, the notes delivered with
// each user message, the notes a branch took over, and the attachments staged, sent and
// carried by document messages.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/anchor.hpp"
#include "core/model/turn.hpp"
#include "core/text/instant.hpp"

namespace ramifex::model {

enum class MarkState { Confirm, Reject };

struct Comment {
  std::string id;  // prefix c
  std::string block_id;
  std::string text;
  text::Instant created_at;
  std::optional<std::string> delivered_in;  // the user message that carried it to the model

  bool operator==(const Comment&) const = default;
};

// At most one per block.
struct Mark {
  std::string block_id;
  std::optional<MarkState> state;      // none: the user took back a mark the model knows of
  std::optional<MarkState> delivered;  // what the model was last told; none: never told

  bool operator==(const Mark&) const = default;
};

struct MergeItem {
  std::string id;  // prefix g
  Anchor source;
  std::string source_name;
  std::optional<std::string> after_message;  // none: before the first message
  std::vector<Turn> slice;
  text::Instant created_at;

  bool operator==(const MergeItem&) const = default;
};

enum class NoteKind { Comment, Confirm, Reject, Withdraw };

struct Note {
  NoteKind kind = NoteKind::Comment;
  std::string block_id;
  std::string block_text;           // the block's markdown when the note was made
  std::optional<std::string> text;  // a comment's text; none for the other kinds

  bool operator==(const Note&) const = default;
};

struct Attached {
  struct File {
    std::string id;  // attachment id
    std::string name;
    bool operator==(const File&) const = default;
  };
  struct Block {
    Anchor source;
    std::string source_name;
    std::string md;
    bool operator==(const Block&) const = default;
  };

  std::variant<File, Block> value;

  bool operator==(const Attached&) const = default;
};

struct ThreadNotes {
  std::vector<Comment> comments;
  std::vector<Mark> marks;
  std::vector<MergeItem> merges;
  std::map<std::string, std::vector<Note>> deliveries;  // by user message id
  std::vector<Note> inherited;
  std::vector<Attached> staged;
  std::map<std::string, std::vector<Attached>> attached;  // by user message id
  std::map<std::string, Attached> documents;              // by document message id

  bool operator==(const ThreadNotes&) const = default;
};

}  // namespace ramifex::model

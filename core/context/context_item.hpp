#pragma once
// The pieces of a thread's context: the blocks of its ancestry and its own messages, merged
// slices, delivered notes, attached items and document messages, each tagged with the thread
// that contributed it. Items own copies of their texts.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/model/thread.hpp"

namespace ramifex::context {

// One block of a user or assistant message.
struct BlockItem {
  std::string thread_id;
  std::string message_id;
  std::string block_id;
  std::string md;
  std::uint8_t depth = 0;
  model::MessageRole role = model::MessageRole::User;
  bool operator==(const BlockItem&) const = default;
};

// One entry of the thread's merges.
struct MergedItem {
  std::string thread_id;
  model::MergeItem merge;
  bool operator==(const MergedItem&) const = default;
};

// The notes delivered with one user message.
struct NotesItem {
  std::string thread_id;
  std::string message_id;
  std::vector<model::Note> notes;
  bool operator==(const NotesItem&) const = default;
};

// One item sent along with a message.
struct AttachmentItem {
  std::string thread_id;
  std::string message_id;
  model::Attached attached;
  bool operator==(const AttachmentItem&) const = default;
};

// A message of role document, with what it was made from. `whole` turns false only when a
// branch point inside it cut some of its blocks away.
struct DocumentItem {
  std::string thread_id;
  std::string message_id;
  std::vector<model::Block> blocks;
  model::Attached document;
  bool whole = true;
  bool operator==(const DocumentItem&) const = default;
};

using ContextItem = std::variant<BlockItem, MergedItem, NotesItem, AttachmentItem, DocumentItem>;

// Two attached items are the same file (id and name) or the same block (source, source
// name and markdown), compared byte for byte.
bool attached_eq(const model::Attached& a, const model::Attached& b);

// Whether two items stand for the same piece of context; texts are not compared.
bool context_item_eq(const ContextItem& a, const ContextItem& b);


// Whether the item holds the block: a block item with that id, or a document item with a
// block of that id.
bool item_holds_block(const ContextItem& item, std::string_view block_id);

}  // namespace ramifex::context

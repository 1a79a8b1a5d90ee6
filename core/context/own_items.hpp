#pragma once
// The order in which a thread's own records make up its context, for every reader of it: the
// merges placed before its first message, then per message its attached items, its delivered
// notes, its blocks (or the document it carries) and the merges placed after it.
#include <optional>
#include <string>
#include <vector>

#include "core/model/thread.hpp"

namespace ramifex::context {

struct OwnBlock {
  const model::Message& message;
  const model::Block& block;
};
struct OwnMerge {
  const model::MergeItem& merge;
};
struct OwnNotes {
  const model::Message& message;
  const std::vector<model::Note>& notes;
};
struct OwnAttachment {
  const model::Message& message;
  const model::Attached& attached;
};
// A document message with what it was made from (a file named after the thread when the
// notes have no record of it).
struct OwnDocument {
  const model::Message& message;
  model::Attached document;
};

template <class Visitor>
void visit_own_items(const model::Thread& thread, Visitor&& visit) {
  auto merges_after = [&](const std::optional<std::string>& message_id) {
    for (const model::MergeItem& merge : thread.notes.merges) {
      if (merge.after_message == message_id) visit(OwnMerge{merge});
    }
  };
  merges_after(std::nullopt);
  for (const model::Message& message : thread.messages) {
    if (auto it = thread.notes.attached.find(message.id); it != thread.notes.attached.end()) {
      for (const model::Attached& attached : it->second) visit(OwnAttachment{message, attached});
    }
    if (auto it = thread.notes.deliveries.find(message.id);
        it != thread.notes.deliveries.end() && !it->second.empty()) {
      visit(OwnNotes{message, it->second});
    }
    if (message.role == model::MessageRole::Document) {
      auto it = thread.notes.documents.find(message.id);
      visit(OwnDocument{message, it != thread.notes.documents.end()
                                     ? it->second
                                     : model::Attached{model::Attached::File{"", thread.name}}});
    } else {
      for (const model::Block& block : message.blocks) visit(OwnBlock{message, block});
    }
    merges_after(message.id);
  }
}

}  // namespace ramifex::context

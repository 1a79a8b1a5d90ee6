/*
 * Decides whether two context items stand for the same piece, and whether an item holds a given
 * block. Both comparisons visit two variants at once, so the pair of held types picks the
 * overload; attachment items hand their payload to the second visitor.
 */
#include "core/context/context_item.hpp"

#include <algorithm>

namespace ramifex::context {
namespace {

struct SameIdentity {
  bool operator()(const BlockItem& a, const BlockItem& b) const {
    return a.thread_id == b.thread_id && a.message_id == b.message_id && a.block_id == b.block_id;
  }
  bool operator()(const MergedItem& a, const MergedItem& b) const {
    return a.thread_id == b.thread_id && a.merge.id == b.merge.id;
  }
  bool operator()(const NotesItem& a, const NotesItem& b) const {
    return a.thread_id == b.thread_id && a.message_id == b.message_id;
  }
  // One message can carry several attachments, so its ids are not enough; for an attached block
  // the markdown counts too.
  bool operator()(const AttachmentItem& a, const AttachmentItem& b) const {
    return a.thread_id == b.thread_id && a.message_id == b.message_id &&
           attached_eq(a.attached, b.attached);
  }
  // A document cut at a branch block still equals the whole one: `blocks` and `whole` are ignored.
  bool operator()(const DocumentItem& a, const DocumentItem& b) const {
    return a.thread_id == b.thread_id && a.message_id == b.message_id;
  }
  // Taken for mixed types, since a matching non-template overload wins; a new alternative without
  // its own overload would not even equal itself.
  template <class A, class B>
  bool operator()(const A&, const B&) const {
    return false;
  }
};

struct SameAttached {
  bool operator()(const model::Attached::File& a, const model::Attached::File& b) const {
    return a.id == b.id && a.name == b.name;
  }
  bool operator()(const model::Attached::Block& a, const model::Attached::Block& b) const {
    return a.source == b.source && a.source_name == b.source_name && a.md == b.md;
  }
  template <class A, class B>
  bool operator()(const A&, const B&) const {
    return false;
  }
};

}  // namespace

bool attached_eq(const model::Attached& a, const model::Attached& b) {
  return std::visit(SameAttached{}, a.value, b.value);
}

bool context_item_eq(const ContextItem& a, const ContextItem& b) {
  return std::visit(SameIdentity{}, a, b);
}

bool item_holds_block(const ContextItem& item, std::string_view block_id) {
  if (const auto* block = std::get_if<BlockItem>(&item)) return block->block_id == block_id;
  if (const auto* document = std::get_if<DocumentItem>(&item)) {
    return std::ranges::any_of(document->blocks,
                               [&](const model::Block& block) { return block.id == block_id; });
  }
  // Merged slices, notes and attachments never match, so `cut_at_block` passes over them.
  return false;
}

}  // namespace ramifex::context

#include "core/context/collect.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/context/own_items.hpp"

namespace ramifex::context {
namespace {

const model::Thread* find_thread(const model::Canvas& canvas, std::string_view id) {
  auto it = canvas.threads.find(std::string(id));
  return it == canvas.threads.end() ? nullptr : &it->second;
}

// Keeps items[0..=index]; a document item at the cut keeps its blocks up to the block.
void truncate_after(std::vector<ContextItem>& items, std::size_t index, std::string_view block_id) {
  items.resize(index + 1);
  if (auto* document = std::get_if<DocumentItem>(&items.back())) {
    auto& blocks = document->blocks;
    auto at = std::find_if(blocks.begin(), blocks.end(),
                           [&](const model::Block& block) { return block.id == block_id; });
    if (at != blocks.end() && std::next(at) != blocks.end()) {
      blocks.erase(std::next(at), blocks.end());
      document->whole = false;
    }
  }
}

// The list being built from the top ancestor down, with the first position of every block
// so that each cut finds its block without scanning what came before. Entries of blocks cut
// away go stale and are recognised as such on lookup.
class AncestryWalk {
 public:
  void cut_at(std::string_view block_id) {
    auto found = first_position_.find(std::string(block_id));
    if (found == first_position_.end() || !holds_at(found->second, block_id)) {
      items_.clear();
      return;
    }
    truncate_after(items_, found->second, block_id);
  }

  void append_own(const model::Thread& thread) {
    const std::size_t start = items_.size();
    append_own_context(thread, items_);
    for (std::size_t i = start; i < items_.size(); ++i) index(i);
  }

  std::vector<ContextItem> take() { return std::move(items_); }

  // Room for at most `count` items, so that the walk never moves what it has collected.
  void reserve(std::size_t count) {
    items_.reserve(count);
    first_position_.reserve(count);
  }

 private:
  bool holds_at(std::size_t position, std::string_view block_id) const {
    return position < items_.size() && item_holds_block(items_[position], block_id);
  }

  void note_block(const std::string& block_id, std::size_t position) {
    auto [it, inserted] = first_position_.try_emplace(block_id, position);
    // Positions are indexed in ascending order, so an entry at or after this one is stale.
    if (!inserted && !(it->second < position && holds_at(it->second, block_id))) {
      it->second = position;
    }
  }

  void index(std::size_t position) {
    if (const auto* block = std::get_if<BlockItem>(&items_[position])) {
      note_block(block->block_id, position);
    } else if (const auto* document = std::get_if<DocumentItem>(&items_[position])) {
      for (const model::Block& block : document->blocks) note_block(block.id, position);
    }
  }

  std::vector<ContextItem> items_;
  std::unordered_map<std::string, std::size_t> first_position_;
};

}  // namespace

void append_own_context(const model::Thread& thread, std::vector<ContextItem>& items) {
  struct Append {
    const model::Thread& thread;
    std::vector<ContextItem>& items;
    void operator()(const OwnBlock& own) const {
      items.push_back(BlockItem{thread.id, own.message.id, own.block.id, own.block.md, own.block.depth,
                                own.message.role});
    }
    void operator()(const OwnMerge& own) const { items.push_back(MergedItem{thread.id, own.merge}); }
    void operator()(const OwnNotes& own) const {
      items.push_back(NotesItem{thread.id, own.message.id, own.notes});
    }
    void operator()(const OwnAttachment& own) const {
      items.push_back(AttachmentItem{thread.id, own.message.id, own.attached});
    }
    void operator()(const OwnDocument& own) const {
      items.push_back(DocumentItem{thread.id, own.message.id, own.message.blocks, own.document, true});
    }
  };
  visit_own_items(thread, Append{thread, items});
}

std::vector<ContextItem> collect_inherited_context(const model::Canvas& canvas,
                                                   std::string_view thread_id, std::size_t depth) {
  const model::Thread* thread = find_thread(canvas, thread_id);
  if (thread == nullptr) return {};
  // Walk up first, then build from the top ancestor down: the same list that collecting
  // each parent and cutting it would give, in time linear in the items.
  std::vector<const model::Thread*> chain{thread};
  for (std::size_t level = depth; level < kMaxAncestorDepth && chain.back()->parent; ++level) {
    const model::Thread* parent = find_thread(canvas, chain.back()->parent->thread_id);
    if (parent == nullptr) break;  // a missing parent contributes nothing
    chain.push_back(parent);
  }
  AncestryWalk walk;
  std::size_t most = 0;
  for (const model::Thread* each : chain) visit_own_items(*each, [&](const auto&) { ++most; });
  walk.reserve(most);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) walk.cut_at((*it)->parent->block_id);
    walk.append_own(**it);
  }
  return walk.take();
}

std::vector<ContextItem> cut_at_block(std::vector<ContextItem> items, std::string_view block_id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (item_holds_block(items[i], block_id)) {
      truncate_after(items, i, block_id);
      return items;
    }
  }
  return {};
}

}  // namespace ramifex::context

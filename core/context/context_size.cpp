#include "core/context/context_size.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/context/collect.hpp"
#include "core/context/document_refs.hpp"
#include "core/context/own_items.hpp"
#include "core/context/render.hpp"

namespace ramifex::context {
namespace {

// The number of characters of a text: its bytes that are not UTF-8 continuation bytes.
std::uint64_t chars_of(std::string_view text) {
  return static_cast<std::uint64_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One of a thread's own items, reduced to what counting needs.
struct CountedItem {
  enum class Kind { Block, Notes, Turn };
  Kind kind = Kind::Turn;
  const model::Message* message = nullptr;  // the message a block belongs to
  const model::Block* block = nullptr;      // a block's own record
  std::uint64_t chars = 0;                  // a block's md; the notes' text; a turn's whole count
  std::unique_ptr<DocumentItem> document;   // kept for a branch that cuts it
};

// The running count while a list of items is rendered: what finished turns add up to, the
// message whose blocks are being joined, and the notes waiting for the next user message.
struct RunningCount {
  std::uint64_t total = 0;
  const model::Thread* group_thread = nullptr;  // none: no message pending
  const model::Message* group_message = nullptr;
  bool group_is_assistant = false;
  std::uint64_t group_chars = 0;
  std::uint64_t pending_notes = 0;

  void flush() {
    if (group_thread == nullptr) return;
    total += group_chars;
    if (!group_is_assistant) {
      total += pending_notes;
      pending_notes = 0;
    }
    group_thread = nullptr;
  }

  void add(const model::Thread& thread, const CountedItem& item, std::uint64_t chars) {
    switch (item.kind) {
      case CountedItem::Kind::Block:
        if (group_thread == &thread && group_message->id == item.message->id) {
          group_chars += 2 + chars;  // the blank line that joins two blocks
          return;
        }
        flush();
        group_thread = &thread;
        group_message = item.message;
        group_is_assistant = item.message->role == model::MessageRole::Assistant;
        group_chars = chars;
        return;
      case CountedItem::Kind::Notes:
        flush();
        pending_notes += chars;
        return;
      case CountedItem::Kind::Turn:
        flush();
        total += chars;
        return;
    }
  }

  std::uint64_t finished() const {
    RunningCount last = *this;
    last.flush();
    return last.total;
  }
};

std::uint64_t rendered_chars(const ContextItem& item, const TextChars& text_chars) {
  std::uint64_t chars = 0;
  for (const model::Turn& turn : render_notes_context(std::span(&item, 1))) {
    chars += turn_chars(turn, text_chars);
  }
  return chars;
}

// Calls `use` with each of the thread's own items, reduced to what counting needs.
template <class Use>
void count_own_items(const model::Thread& thread, const TextChars& text_chars, Use&& use) {
  struct Count {
    const model::Thread& thread;
    const TextChars& text_chars;
    Use& use;
    void operator()(const OwnBlock& own) {
      use(CountedItem{CountedItem::Kind::Block, &own.message, &own.block, chars_of(own.block.md), {}});
    }
    void operator()(const OwnNotes& own) {
      use(CountedItem{CountedItem::Kind::Notes, &own.message, nullptr, chars_of(notes_text(own.notes)), {}});
    }
    void operator()(const OwnMerge& own) {
      use(CountedItem{CountedItem::Kind::Turn, nullptr, nullptr,
                      rendered_chars(MergedItem{thread.id, own.merge}, text_chars), {}});
    }
    void operator()(const OwnAttachment& own) {
      use(CountedItem{CountedItem::Kind::Turn, &own.message, nullptr,
                      rendered_chars(AttachmentItem{thread.id, own.message.id, own.attached}, text_chars), {}});
    }
    void operator()(const OwnDocument& own) {
      auto document =
          std::make_unique<DocumentItem>(DocumentItem{thread.id, own.message.id, own.message.blocks, own.document, true});
      const std::uint64_t chars = rendered_chars(*document, text_chars);
      use(CountedItem{CountedItem::Kind::Turn, &own.message, nullptr, chars, std::move(document)});
    }
  };
  visit_own_items(thread, Count{thread, text_chars, use});
}

std::size_t block_position(const DocumentItem& document, std::string_view block_id) {
  return static_cast<std::size_t>(
      std::ranges::find(document.blocks, block_id, &model::Block::id) - document.blocks.begin());
}

// The block ids that some thread of the canvas branches from: the only places where a list is
// ever cut, so the only places whose running count is kept.
using BranchBlocks = std::unordered_set<std::string_view>;

// What a thread's own items add up to, from the running count its ancestry leaves, and, at each
// own item that first holds a branch block, the running count before that item and the item.
struct ThreadCount {
  const model::Thread* thread = nullptr;
  std::size_t own_items = 0;
  RunningCount after;

  struct Holder {
    std::size_t position;
    RunningCount before;
    CountedItem item;
  };
  std::vector<Holder> holders;
  std::unordered_map<std::string_view, std::size_t> first_holder;  // branch block -> holders index

  // A stretch of a thread's list made of one thread's own items: the first `taken` of them,
  // the last one a document cut after `cut_block` when that is set.
  struct Segment {
    const ThreadCount* source;
    std::size_t taken;
    std::string_view cut_block;
  };
  // The thread's whole list: its ancestry's stretches, top first, then its own items.
  std::vector<Segment> segments;

  // Where a branch from the block cuts this thread's list: the segment and the holder.
  std::optional<std::pair<std::size_t, const Holder*>> find_block(std::string_view block_id) const {
    for (std::size_t s = 0; s < segments.size(); ++s) {
      const Segment& segment = segments[s];
      auto found = segment.source->first_holder.find(block_id);
      if (found == segment.source->first_holder.end()) continue;
      const Holder& holder = segment.source->holders[found->second];
      if (holder.position >= segment.taken) continue;
      const bool already_cut = !segment.cut_block.empty() && holder.position + 1 == segment.taken;
      if (already_cut && block_position(*holder.item.document, block_id) >
                             block_position(*holder.item.document, segment.cut_block)) {
        continue;
      }
      return std::pair{s, &holder};
    }
    return std::nullopt;
  }
};

// What the item at a cut counts: a document keeps its blocks up to the cut block.
std::uint64_t chars_at_cut(const CountedItem& item, std::string_view block_id, const TextChars& text_chars) {
  if (!item.document) return item.chars;
  const std::size_t kept = block_position(*item.document, block_id) + 1;
  if (kept >= item.document->blocks.size()) return item.chars;
  DocumentItem cut = *item.document;
  cut.blocks.resize(kept);
  cut.whole = false;
  return rendered_chars(cut, text_chars);
}

std::unique_ptr<ThreadCount> count_thread(const model::Thread& thread, const ThreadCount* parent,
                                          const BranchBlocks& branch_blocks, const TextChars& text_chars) {
  auto count = std::make_unique<ThreadCount>();
  count->thread = &thread;
  RunningCount running;
  if (parent != nullptr) {
    const std::string& block_id = thread.parent->block_id;
    if (auto found = parent->find_block(block_id)) {
      const auto [s, holder] = *found;
      const ThreadCount& source = *parent->segments[s].source;
      count->segments.assign(parent->segments.begin(), parent->segments.begin() + static_cast<std::ptrdiff_t>(s));
      count->segments.push_back({&source, holder->position + 1,
                                 holder->item.document ? std::string_view(block_id) : std::string_view()});
      running = holder->before;
      running.add(*source.thread, holder->item, chars_at_cut(holder->item, block_id, text_chars));
    }
  }
  count_own_items(thread, text_chars, [&](CountedItem item) {
    const std::size_t position = count->own_items++;
    const RunningCount before = running;
    running.add(thread, item, item.chars);
    std::vector<std::string_view> held;
    auto note = [&](const std::string& block_id) {
      if (branch_blocks.contains(block_id) && !count->first_holder.contains(block_id)) held.push_back(block_id);
    };
    if (item.block != nullptr) note(item.block->id);
    if (item.document) {
      for (const model::Block& block : item.document->blocks) note(block.id);
    }
    if (held.empty()) return;
    for (std::string_view block_id : held) count->first_holder.try_emplace(block_id, count->holders.size());
    count->holders.push_back({position, before, std::move(item)});
  });
  count->after = running;
  count->segments.push_back({count.get(), count->own_items, {}});
  return count;
}

// Counts every thread once, each branch continuing from its parent's memo. A thread whose
// ancestry loops or is longer than the walk goes gets no memo and is counted on its own.
class Counter {
 public:
  Counter(const model::Canvas& canvas, const TextChars& text_chars) : canvas_(canvas), text_chars_(text_chars) {
    for (const auto& [id, thread] : canvas.threads) {
      if (thread.parent) branch_blocks_.insert(thread.parent->block_id);
    }
  }

  std::uint64_t turns_chars(const model::Thread& thread) {
    if (const ThreadCount* counted = memo(thread)) return counted->after.finished();
    return context_chars(canvas_, thread, text_chars_) - staged_chars(thread, text_chars_);
  }

 private:
  struct Entry {
    bool done = false;
    std::size_t depth = 0;  // ancestors up to the top of the ancestry
    std::unique_ptr<ThreadCount> memo;
  };

  const model::Thread* parent_of(const model::Thread& thread) const {
    if (!thread.parent) return nullptr;
    auto it = canvas_.threads.find(thread.parent->thread_id);
    return it == canvas_.threads.end() ? nullptr : &it->second;
  }

  const ThreadCount* memo(const model::Thread& thread) {
    std::vector<const model::Thread*> path;
    const model::Thread* top = &thread;
    while (top != nullptr && !entries_.contains(top)) {
      entries_[top];
      path.push_back(top);
      top = parent_of(*top);
    }
    // Reaching a thread of this walk again means the ancestry loops.
    const bool loops = top != nullptr && !entries_.at(top).done;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      Entry& entry = entries_.at(*it);
      entry.done = true;
      const model::Thread* parent = parent_of(**it);
      const Entry* above = parent != nullptr ? &entries_.at(parent) : nullptr;
      if (loops || (above != nullptr && (!above->memo || above->depth + 1 > kMaxAncestorDepth))) continue;
      entry.depth = above != nullptr ? above->depth + 1 : 0;
      entry.memo = count_thread(**it, above != nullptr ? above->memo.get() : nullptr, branch_blocks_, text_chars_);
    }
    return entries_.at(&thread).memo.get();
  }

  const model::Canvas& canvas_;
  const TextChars& text_chars_;
  BranchBlocks branch_blocks_;
  std::unordered_map<const model::Thread*, Entry> entries_;
};

}  // namespace

TextChars text_chars_by_id(const std::vector<model::AttachmentMeta>& attachments) {
  TextChars chars;
  for (const model::AttachmentMeta& meta : attachments) chars.try_emplace(meta.id, meta.text_chars);
  return chars;
}

std::uint64_t turn_chars(const model::Turn& turn, const TextChars& text_chars) {
  std::uint64_t chars = chars_of(std::visit([](const auto& t) -> const std::string& { return t.text; }, turn.value));
  for (const DocumentRef& ref : collect_document_refs(turn)) {
    if (auto found = text_chars.find(ref.id); found != text_chars.end()) chars += found->second;
  }
  return chars;
}

std::uint64_t staged_chars(const model::Thread& thread, const TextChars& text_chars) {
  std::uint64_t chars = 0;
  for (const model::Attached& staged : thread.notes.staged) {
    if (const auto* block = std::get_if<model::Attached::Block>(&staged.value)) {
      chars += chars_of(block->md);
    } else if (auto found = text_chars.find(std::get<model::Attached::File>(staged.value).id);
               found != text_chars.end()) {
      chars += found->second;
    }
  }
  return chars;
}

std::uint64_t context_chars(const model::Canvas& canvas, const model::Thread& thread,
                            const TextChars& text_chars) {
  std::uint64_t chars = staged_chars(thread, text_chars);
  for (const model::Turn& turn : render_notes_context(collect_inherited_context(canvas, thread.id))) {
    chars += turn_chars(turn, text_chars);
  }
  return chars;
}

std::map<std::string, std::uint64_t> context_sizes(const model::Canvas& canvas) {
  const TextChars text_chars = text_chars_by_id(canvas.attachments);
  Counter counter(canvas, text_chars);
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& [id, thread] : canvas.threads) {
    sizes.emplace_hint(sizes.end(), id, counter.turns_chars(thread) + staged_chars(thread, text_chars));
  }
  return sizes;
}

}  // namespace ramifex::context

/*
 * Checks how the context of a thread is gathered from its ancestors and its own records, and how
 * the pieces are rendered as turns. A branch takes its parent's context up to and including the
 * block it was taken at, then adds its own items. The tests build canvases in memory and compare
 * block ids, item kinds or rendered turns. A plain recursive version serves as the reference for
 * the engine's walk, and the last tests cover cutting and equality on their own.
 */
#include "core/context/collect.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context/render.hpp"
#include "tests/support/canvas_records.hpp"

namespace ramifex::context {
namespace {

using model::Anchor;
using model::MessageRole;
using model::Turn;
using namespace ramifex::testing;

// The definition as stated: collect the parent (one level deeper) and cut it at the branch
// block. The engine's own walk must give the same list.
std::vector<ContextItem> collect_by_recursion(const model::Canvas& canvas, const std::string& id,
                                              std::size_t depth) {
  auto it = canvas.threads.find(id);
  if (it == canvas.threads.end()) return {};
  const model::Thread& thread = it->second;
  std::vector<ContextItem> items;
  // Depth is 0 for the thread asked about, so at most kMaxAncestorDepth ancestors are visited.
  // This limit also ends the recursion when threads form a cycle.
  if (depth < kMaxAncestorDepth && thread.parent) {
    // The cut is made on the parent's whole context, inherited items included, so a branch block
    // may come from an older ancestor. If the block is not found the cut leaves nothing, and only
    // the thread's own items follow.
    items = cut_at_block(collect_by_recursion(canvas, thread.parent->thread_id, depth + 1),
                         thread.parent->block_id);
  }
  append_own_context(thread, items);
  return items;
}

// Lists the ids in context order, including those inside documents. Merges, notes and attachments
// are skipped, so a test that cares about them must look at the items themselves.
std::vector<std::string> block_ids(const std::vector<ContextItem>& items) {
  std::vector<std::string> ids;
  for (const ContextItem& item : items) {
    if (const auto* b = std::get_if<BlockItem>(&item)) ids.push_back(b->block_id);
    if (const auto* d = std::get_if<DocumentItem>(&item)) {
      for (const auto& blk : d->blocks) ids.push_back(blk.id);
    }
  }
  return ids;
}

model::Canvas two_level_canvas() {
  model::Canvas canvas;
  model::Thread& root = add(canvas, thread("t_root", "Root"));
  root.messages = {user_message("m_u1", {block("b_q", "question")}),
                   assistant_message("m_a1", {block("b_1", "one"), block("b_2", "two"),
                                              block("b_3", "three")})};
  // The branch is taken at b_2, in the middle of the reply, so b_3 must stay out of its context.
  model::Thread& branch = add(canvas, thread("t_branch", "Branch", Anchor{"t_root", "b_2"}));
  branch.messages = {user_message("m_u2", {block("b_x", "more")})};
  return canvas;
}

TEST(CollectInheritedContext, UnknownThreadHasNoContext) {
  EXPECT_TRUE(collect_inherited_context(two_level_canvas(), "t_none").empty());
}

TEST(CollectInheritedContext, BranchInheritsUpToItsBlock) {
  const model::Canvas canvas = two_level_canvas();
  const auto items = collect_inherited_context(canvas, "t_branch");
  EXPECT_EQ(block_ids(items), (std::vector<std::string>{"b_q", "b_1", "b_2", "b_x"}));
  // The two remaining blocks of the reply are joined by a blank line into one assistant turn.
  EXPECT_EQ(render_notes_context(items),
            (std::vector<Turn>{Turn{Turn::User{"question"}}, Turn{Turn::Assistant{"one\n\ntwo"}},
                               Turn{Turn::User{"more"}}}));
}

TEST(CollectInheritedContext, BrokenAncestryContributesNothing) {
  struct Case {
    const char* name;
    Anchor parent;
  };
  // In the last case b_x does exist, but in the branch itself and not in the parent's context. In
  // all three cases the branch keeps its own block and inherits nothing.
  for (const Case& c : {Case{"parent thread gone", Anchor{"t_gone", "b_2"}},
                        Case{"block not in the parent's context", Anchor{"t_root", "b_gone"}},
                        Case{"block of another thread", Anchor{"t_root", "b_x"}}}) {
    model::Canvas canvas = two_level_canvas();
    canvas.threads.at("t_branch").parent = c.parent;
    EXPECT_EQ(block_ids(collect_inherited_context(canvas, "t_branch")),
              std::vector<std::string>{"b_x"})
        << c.name;
  }
}

TEST(CollectInheritedContext, DocumentCutAtABranchBlockIsMarkedPartial) {
  struct Case {
    const char* anchor_block;
    std::vector<std::string> blocks;
    std::string label;
  };
  // A cut after the first of two blocks marks the label as partial. A cut at the last block
  // removes nothing, so the label stays plain.
  const std::vector<Case> cases = {
      {"b_d1", {"b_d1"}, "Document \"spec.pdf\" (up to the part being discussed)"},
      {"b_d2", {"b_d1", "b_d2"}, "Document \"spec.pdf\""},
  };
  for (const Case& c : cases) {
    model::Canvas canvas;
    model::Thread& doc = add(canvas, thread("t_doc", "Doc"));
    doc.messages = {message("m_d", MessageRole::Document, {block("b_d1", "first"), block("b_d2", "second")})};
    doc.notes.documents["m_d"] = attached_file("a-0123456789abcdef", "spec.pdf");
    // The branch has no messages of its own, which is why exactly one item, the document, is
    // expected.
    add(canvas, thread("t_b", "B", Anchor{"t_doc", c.anchor_block}));
    const auto items = collect_inherited_context(canvas, "t_b");
    ASSERT_EQ(items.size(), 1u) << c.anchor_block;
    EXPECT_EQ(block_ids(items), c.blocks);
    const auto turns = render_notes_context(items);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(std::get<Turn::Context>(turns[0].value).label, c.label);
  }
}

// No entry is added to notes.documents, so there is no file name to show and the label uses the
// thread's name.
TEST(CollectInheritedContext, DocumentMessageWithoutItsRecordIsNamedAfterTheThread) {
  model::Canvas canvas;
  model::Thread& doc = add(canvas, thread("t_doc", "Quarterly"));
  doc.messages = {message("m_d", MessageRole::Document, {block("b_d1", "text")})};
  const auto turns = render_notes_context(collect_inherited_context(canvas, "t_doc"));
  EXPECT_EQ(turns, (std::vector<Turn>{Turn{Turn::Context{"Document \"Quarterly\"", "text", std::nullopt}}}));
}

TEST(CollectInheritedContext, ChainStopsAfterAThousandAncestors) {
  model::Canvas canvas;
  // The threads run from t0 to t1001 and the last one is asked about. It contributes one item and
  // its thousand nearest ancestors, t1000 down to t1, one each. That makes 1001 items with b1 in
  // front; t0 is out of reach.
  const std::size_t length = kMaxAncestorDepth + 2;  // the thread and 1001 ancestors
  for (std::size_t i = 0; i < length; ++i) {
    std::optional<Anchor> parent;
    if (i > 0) parent = Anchor{"t" + std::to_string(i - 1), "b" + std::to_string(i - 1)};
    model::Thread& t = add(canvas, thread("t" + std::to_string(i), "", parent));
    t.messages = {user_message("m" + std::to_string(i), {block("b" + std::to_string(i), "x")})};
  }
  const auto items = collect_inherited_context(canvas, "t" + std::to_string(length - 1));
  EXPECT_EQ(items.size(), kMaxAncestorDepth + 1);
  EXPECT_EQ(std::get<BlockItem>(items.front()).block_id, "b1");
}

TEST(CollectInheritedContext, WalkMatchesTheRecursiveDefinition) {
  // Branches at every depth, a cycle, a self-parent, a document cut and duplicated block ids.
  model::Canvas canvas;
  for (int i = 0; i < 40; ++i) {
    std::optional<Anchor> parent;
    if (i > 0) {
      // Thread i owns blocks 3i to 3i + 2. For i = 7 the parent is 52 % 7 = 3 and the block 3 * 3
      // + 1 = 10, which t3 owns. When i is a multiple of four another formula picks the block: i =
      // 8 gives 40 % 24 = 16, which is not one of t3's own.
      const int p = (i * 7 + 3) % i;
      const int b = i % 4 == 0 ? (i * 5) % (i * 3) : p * 3 + i % 3;
      parent = Anchor{"t" + std::to_string(p), "b" + std::to_string(b)};
    }
    model::Thread& t = add(canvas, thread("t" + std::to_string(i), "", parent));
    // Thread t0 holds a document, and t1 branches at its block b1, so the comparison covers a
    // document cut part of the way through.
    const auto role = i % 5 == 0 ? MessageRole::Document : MessageRole::Assistant;
    // The last block repeats an id from the low range: t7 gets (21 + 7) % 20 = 8, which t2 owns
    // too. A cut must then settle on the first item that holds the id.
    t.messages = {user_message("m" + std::to_string(i), {block("b" + std::to_string(i * 3), "u")}),
                  message("n" + std::to_string(i), role,
                          {block("b" + std::to_string(i * 3 + 1), "a"),
                           block("b" + std::to_string(i * 3 + 2), "c"),
                           block("b" + std::to_string((i * 3 + 7) % 20), "dup")})};
    t.notes.deliveries["m" + std::to_string(i)] = {note(model::NoteKind::Confirm, "b1", "x")};
  }
  // t3 and t4 become each other's parent and t6 its own. Each anchor names a block the parent
  // really owns, such as b19 = 6 * 3 + 1 in t6, so the cut succeeds on every round and the depth
  // limit has to end the walk.
  canvas.threads.at("t3").parent = Anchor{"t4", "b12"};
  canvas.threads.at("t4").parent = Anchor{"t3", "b9"};
  canvas.threads.at("t6").parent = Anchor{"t6", "b19"};
  for (const auto& [id, t] : canvas.threads) {
    EXPECT_EQ(collect_inherited_context(canvas, id), collect_by_recursion(canvas, id, 0)) << id;
  }
}

TEST(CollectInheritedContext, OwnItemsInMessageOrder) {
  model::Canvas canvas;
  model::Thread& t = add(canvas, thread("t_a", "A"));
  t.messages = {user_message("m_1", {block("b_1", "hi")}), assistant_message("m_2", {block("b_2", "yo")})};
  auto merge = [](std::string id, std::optional<std::string> after) {
    return model::MergeItem{std::move(id), Anchor{"t_o", "b_o"}, "Other", std::move(after),
                            {Turn{Turn::User{"u"}}}, {}};
  };
  // The merges are listed out of order on purpose; their place comes from the message they follow.
  // One without such a message goes to the front, and one that follows an unknown message is left
  // out.
  t.notes.merges = {merge("g_after2", "m_2"), merge("g_first", std::nullopt),
                    merge("g_after1", "m_1"), merge("g_nowhere", "m_gone")};
  t.notes.attached["m_1"] = {attached_file("a-1", "f.txt")};
  t.notes.deliveries["m_1"] = {note(model::NoteKind::Reject, "b_0", "old")};
  // An empty delivery list must not produce a notes item.
  t.notes.deliveries["m_2"] = {};

  std::vector<std::string> kinds;
  for (const ContextItem& item : collect_inherited_context(canvas, "t_a")) {
    kinds.push_back(std::visit(
        [](const auto& i) -> std::string {
          using T = std::decay_t<decltype(i)>;
          if constexpr (std::is_same_v<T, BlockItem>) return "block " + i.block_id;
          if constexpr (std::is_same_v<T, MergedItem>) return "merge " + i.merge.id;
          if constexpr (std::is_same_v<T, NotesItem>) return "notes " + i.message_id;
          if constexpr (std::is_same_v<T, AttachmentItem>) return "attached " + i.message_id;
          return "document";
        },
        item));
  }
  // Around a message the order is its attachments, its notes, its blocks, then the merges placed
  // after it.
  EXPECT_EQ(kinds, (std::vector<std::string>{"merge g_first", "attached m_1", "notes m_1", "block b_1",
                                             "merge g_after1", "block b_2", "merge g_after2"}));
}

TEST(CutAtBlock, KeepsUpToTheFirstItemHoldingTheBlock) {
  const auto items = collect_inherited_context(two_level_canvas(), "t_root");
  EXPECT_EQ(block_ids(cut_at_block(items, "b_1")), (std::vector<std::string>{"b_q", "b_1"}));
  // An unknown block empties the list and does not leave it uncut, which is how a broken ancestry
  // comes to contribute nothing.
  EXPECT_TRUE(cut_at_block(items, "b_none").empty());
}

// Blocks, documents and merges are compared by their ids, so changed text, a cut or a new title
// leaves them equal. Attachments also compare their content: the same id under a different name is
// a different item.
TEST(ContextItemEq, ComparesIdentityNotText) {
  const BlockItem block_a{"t", "m", "b", "text", 0, MessageRole::User};
  BlockItem block_b = block_a;
  block_b.md = "other text";
  BlockItem block_c = block_a;
  block_c.block_id = "b2";
  const NotesItem notes{"t", "m", {}};
  const DocumentItem doc{"t", "m", {}, attached_file("a", "n"), true};
  DocumentItem doc_cut = doc;
  doc_cut.whole = false;
  const AttachmentItem file{"t", "m", attached_file("a-1", "x")};
  const AttachmentItem renamed{"t", "m", attached_file("a-1", "y")};
  struct Case {
    const char* name;
    ContextItem a;
    ContextItem b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"block text differs", block_a, block_b, true},
      {"block id differs", block_a, block_c, false},
      {"kinds differ", notes, doc, false},
      {"document cut or not", doc, doc_cut, true},
      {"attachment name differs", file, renamed, false},
      {"merge by id", MergedItem{"t", {"g", {}, "A", {}, {}, {}}}, MergedItem{"t", {"g", {}, "B", {}, {}, {}}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(context_item_eq(c.a, c.b), c.equal) << c.name;
}

// Letter case and a trailing space count as differences, and so does the source anchor of a block.
// A file and a block are unequal even when they are built from the same strings.
TEST(AttachedEq, FilesAndBlocksByteForByte) {
  const auto src = Anchor{"t", "b"};
  EXPECT_TRUE(attached_eq(attached_file("a", "n"), attached_file("a", "n")));
  EXPECT_FALSE(attached_eq(attached_file("a", "n"), attached_file("a", "N")));
  EXPECT_TRUE(attached_eq(attached_block(src, "S", "md"), attached_block(src, "S", "md")));
  EXPECT_FALSE(attached_eq(attached_block(src, "S", "md"), attached_block(Anchor{"t", "c"}, "S", "md")));
  EXPECT_FALSE(attached_eq(attached_block(src, "S", "md"), attached_block(src, "S", "md ")));
  EXPECT_FALSE(attached_eq(attached_file("a", "n"), attached_block(src, "n", "a")));
}

}  // namespace
}  // namespace ramifex::context

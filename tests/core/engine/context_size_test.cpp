/*
 * Checks the character count kept for every thread against sums worked out by hand and against a
 * direct count of the same context. The first test fixes what is counted: block text, the text of
 * attached documents, merges and staged items. The other two compare context_sizes, which handles
 * the whole canvas at once, with context_chars, which is asked about one thread at a time. Random
 * canvases supply odd branch shapes, and one very long chain tests the depth at which the walk
 * stops.
 */
#include "core/context/context_size.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/context/document_refs.hpp"
#include "core/engine/turn_prompt.hpp"
#include "core/text/utf8.hpp"
#include "tests/support/canvas_records.hpp"

namespace ramifex::context {
namespace {

using model::Anchor;
using model::MessageRole;
using model::NoteKind;
using namespace ramifex::testing;

// Only the id and text_chars vary, because a document is counted by the length in its index entry
// and not by reading a file.
model::AttachmentMeta attachment(std::string id, std::uint64_t text_chars) {
  model::AttachmentMeta meta;
  meta.id = std::move(id);
  meta.name = "f.txt";
  meta.text_chars = text_chars;
  return meta;
}

TEST(ContextSizes, CountsTurnsDocumentsAndStagedMaterial) {
  model::Canvas canvas;
  // "a-1" is listed twice on purpose: the first entry, 100, must win over 999.
  canvas.attachments = {attachment("a-1", 100), attachment("a-1", 999), attachment("a-2", 7)};
  add(canvas, thread("t_empty", "Empty"));
  model::Thread& t = add(canvas, thread("t_full", "Full"));
  t.messages = {user_message("m1", {block("b1", "héllo"), block("b2", "x")}),
                assistant_message("m2", {block("b3", "ok")})};
  // "a-9" has no index entry, so its turn adds 0 instead of failing. "a-404" among the staged
  // items below is the same case.
  t.notes.attached["m1"] = {attached_file("a-1", "f.txt"), attached_file("a-9", "gone.txt")};
  t.notes.staged = {attached_block(Anchor{"t", "b"}, "S", "é"), attached_file("a-2", "g.txt"),
                    attached_file("a-404", "none.txt")};
  // The merge is tied to message "m2" and holds a file turn with empty text. In the rendered slice
  // a marker stands in for that text, so the merge costs its wrapper and marker plus the 100
  // characters of the document itself.
  model::MergeItem merge{"g1", Anchor{"t_o", "b_o"}, "O", "m2",
                         {model::Turn{model::Turn::Context{"Document \"f.txt\"", "", "a-1"}}}, {}};
  t.notes.merges = {merge};
  const auto sizes = context_sizes(canvas);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes.at("t_empty"), 0u);
  // "héllo\n\nx" 8, "ok" 2, two file turns 0 + 100 (first index entry) + 0, the merged slice
  // (its rendered text with one marker) + 100, staged 1 + 7 + 0.
  const std::uint64_t merged_text = text::count_scalars(
      "<context label=\"Document \"f.txt\"\">\n" + engine::attachment_marker("a-1", "f.txt") + "\n</context>");
  EXPECT_EQ(sizes.at("t_full"), 8 + 2 + 100 + merged_text + 100 + 1 + 7);
}

// Random canvases with branches at every depth, documents cut mid-way, loops, missing parents,
// duplicated block ids, notes, merges and attachments: every thread's memoised count must equal
// its count from the whole collected context.
model::Canvas random_canvas(unsigned seed) {
  std::mt19937 random(seed);
  // Takes the raw generator output modulo n, so a seed gives the same canvas with every standard
  // library, which the distribution classes do not promise. n must be above zero, hence the checks
  // on next_block, i and empty block lists before the calls that use them.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  model::Canvas canvas;
  canvas.attachments = {attachment("a-0", 11), attachment("a-1", 13), attachment("a-0", 50)};
  const int threads = 30 + pick(30);
  int next_block = 0;
  std::vector<std::vector<std::string>> blocks_of(threads);
  for (int i = 0; i < threads; ++i) {
    model::Thread t = thread("t" + std::to_string(i), "T" + std::to_string(i));
    const int messages = pick(5);
    for (int m = 0; m < messages; ++m) {
      const std::string message_id = "m" + std::to_string(i) + "_" + std::to_string(m);
      const int role = pick(6);
      std::vector<model::Block> blocks;
      const int count = 1 + pick(4);
      for (int b = 0; b < count; ++b) {
        // About one block in ten reuses an earlier id, so one id can occur in several threads or
        // twice in the same one. The next_block check keeps the first block from picking out of
        // nothing.
        const int id = pick(10) == 0 && next_block > 0 ? pick(next_block) : next_block++;
        blocks.push_back(block("b" + std::to_string(id), std::string(1 + pick(5), 'x') + "é"));
        blocks_of[i].push_back(blocks.back().id);
      }
      t.messages.push_back(message(message_id,
                                   role == 0   ? MessageRole::Document
                                   : role < 3  ? MessageRole::Assistant
                                               : MessageRole::User,
                                   std::move(blocks)));
      if (role == 0 && pick(2) == 0) t.notes.documents[message_id] = attached_file("a-1", "doc.pdf");
      if (pick(3) == 0) t.notes.deliveries[message_id] = {note(NoteKind::Comment, "b1", "quote\ttext", "c")};
      // Picks "a-0", "a-1" or "a-2"; the last is not in the index and so counts as 0.
      if (pick(4) == 0) t.notes.attached[message_id] = {attached_file("a-" + std::to_string(pick(3)), "f")};
      if (pick(5) == 0) {
        t.notes.merges.push_back(model::MergeItem{
            "g" + std::to_string(i), Anchor{"t0", "b0"}, "M", pick(2) == 0 ? std::optional(message_id) : std::nullopt,
            {model::Turn{model::Turn::Context{"Document \"f\"", "", "a-1"}}}, {}});
      }
    }
    if (pick(3) == 0) t.notes.staged = {attached_file("a-0", "s"), attached_block(Anchor{"t", "b"}, "S", "md")};
    // Parents are drawn from lower indexes, so this step alone makes no loop. Thread 0 stays a
    // root, and so does about one in six of the rest.
    if (i > 0 && pick(6) != 0) {
      const int parent = pick(i);
      std::string block_id = "b_nowhere";
      // Usually the anchor is a real block of the parent. Otherwise it stays "b_nowhere" or
      // becomes an id from anywhere on the canvas, which the parent may not contain.
      if (!blocks_of[parent].empty() && pick(8) != 0) {
        block_id = blocks_of[parent][static_cast<std::size_t>(pick(static_cast<int>(blocks_of[parent].size())))];
      } else if (pick(2) == 0 && next_block > 0) {
        block_id = "b" + std::to_string(pick(next_block));
      }
      // Threads are numbered up to threads - 1, so index threads + 1 names a parent that does not
      // exist.
      t.parent = Anchor{"t" + std::to_string(pick(12) == 0 ? threads + 1 : parent), block_id};
    }
    add(canvas, std::move(t));
  }
  // A loop and a self-parent.
  if (threads > 10) {
    // Pointing t5 at the later t9 closes a loop when t9's own ancestors lead back to t5. t3 below
    // is its own parent, the shortest loop there is.
    canvas.threads.at("t5").parent = Anchor{"t9", blocks_of[9].empty() ? "b0" : blocks_of[9].front()};
    canvas.threads.at("t3").parent = Anchor{"t3", "b1"};
  }
  return canvas;
}

TEST(ContextSizes, MemoisedCountsMatchTheWholeContext) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const model::Canvas canvas = random_canvas(seed);
    const TextChars text_chars = text_chars_by_id(canvas.attachments);
    const auto sizes = context_sizes(canvas);
    ASSERT_EQ(sizes.size(), canvas.threads.size());
    for (const auto& [id, t] : canvas.threads) {
      // The seed in the message is enough to rebuild the failing canvas with random_canvas.
      EXPECT_EQ(sizes.at(id), context_chars(canvas, t, text_chars)) << "seed " << seed << " thread " << id;
    }
  }
}

TEST(ContextSizes, ChainLongerThanTheWalkIsCountedAsTheWalkSees) {
  model::Canvas canvas;
  // Thread i hangs from the only block of thread i - 1, so "t999" ends a chain of 1000 threads and
  // "t1002" one of 1003. The threads checked below lie on both sides of the point where the walk
  // gives up, and the two counts must agree there too.
  for (std::size_t i = 0; i < 1003; ++i) {
    std::optional<Anchor> parent;
    if (i > 0) parent = Anchor{"t" + std::to_string(i - 1), "b" + std::to_string(i - 1)};
    model::Thread& t = add(canvas, thread("t" + std::to_string(i), "", parent));
    t.messages = {user_message("m" + std::to_string(i), {block("b" + std::to_string(i), "x")})};
  }
  const TextChars none;
  const auto sizes = context_sizes(canvas);
  for (const char* id : {"t999", "t1000", "t1001", "t1002"}) {
    EXPECT_EQ(sizes.at(id), context_chars(canvas, canvas.threads.at(id), none)) << id;
  }
}

}  // namespace
}  // namespace ramifex::context

// Merging through the dispatcher: the check order, the slice a child lacks of its parent's
// later conversation (a message the child holds only in part comes whole), where the slice
// stands in the target, and the source's name as it was.
#include <gtest/gtest.h>

#include "app/commands/thread_commands.hpp"
#include "core/ops/merge.hpp"
#include "tests/app/commands/thread_fixture.hpp"

namespace ramifex::app::commands {
namespace {

using nlohmann::json;
using testing::anchor_json;
using testing::block_id;
using testing::message_id;
using testing::thread_id;

// The parent: a question, a reply of three blocks, a follow-up and a later reply. The child
// branches at the reply's second block and has its own exchange.
class MergeTest : public ::testing::Test {
 protected:
  // The labels of blocks and messages count separately: the reply is message p2 with blocks p2 to
  // p4, the follow-up is message p3 with block p5, and the later answer is message p4 with block
  // p6.
  static inline const std::string kParent = thread_id("p");
  static inline const std::string kChild = thread_id("c");
  static inline const std::string kEmpty = thread_id("e");

  MergeTest() {
    model::Thread parent = testing::thread(kParent, "Parent");
    parent.messages = {
        testing::user_message(message_id("p1"), {testing::block(block_id("p1"), "Question")}),
        testing::assistant_message(message_id("p2"), {testing::block(block_id("p2"), "Part one"),
                                                      testing::block(block_id("p3"), "Part two"),
                                                      testing::block(block_id("p4"), "Part three")}),
        testing::user_message(message_id("p3"), {testing::block(block_id("p5"), "Follow up")}),
        testing::assistant_message(message_id("p4"), {testing::block(block_id("p6"), "Later answer")}),
    };
    harness.put(std::move(parent));
    // Anchored at "Part two", so the child already has the question and the first two parts of the
    // reply, but not "Part three".
    model::Thread child = testing::thread(kChild, "Child", model::Anchor{kParent, block_id("p3")});
    child.messages = {testing::user_message(message_id("c1"), {testing::block(block_id("c1"), "Child question")}),
                      testing::assistant_message(message_id("c2"), {testing::block(block_id("c2"), "Child answer")})};
    harness.put(std::move(child));
    // Has neither a parent nor messages, so nothing of the parent counts as already held.
    harness.put(testing::thread(kEmpty, "Empty"));
  }

  // The source is an anchor: everything up to and including that block is meant, not the block
  // alone.
  testing::Answer merge(const std::string& thread, const std::string& block, const std::string& target) {
    return harness.call_json("merge", {{"source", anchor_json(thread, block)}, {"targetThreadId", target}});
  }

  // Read from disk rather than memory, so a merge counts only once it has been saved.
  std::vector<model::MergeItem> merges(const std::string& thread) {
    return harness.on_disk().threads.at(thread).notes.merges;
  }

  testing::ThreadsHarness harness;
};

TEST_F(MergeTest, ChecksInOrder) {
  // Marks the thread as if a reply were running in it, without needing a provider.
  harness.open_engine()->busy_map->lock()->emplace(kEmpty, rt::CancelToken{});
  // Where two checks would fail, the answer shows which comes first. In the first row the source
  // is unknown and the target is busy, and the busy target wins; in the third an unknown block
  // comes before merging into itself. The last two rows name blocks the child holds already
  // through its anchor.
  const struct {
    std::string thread, block, target, answer;
  } cases[] = {
      {"t_nope", block_id("p1"), kEmpty, std::string(kMergeWhileReplying)},
      {"t_nope", block_id("p1"), kChild, "No such thread: t_nope"},
      {kParent, "b_nope", kParent, fmt::format("No such block b_nope in thread {}", kParent)},
      {kParent, block_id("p1"), kParent, std::string(kMergeIntoItself)},
      {kParent, block_id("p1"), "t_gone", "No such thread: t_gone"},
      {kParent, block_id("p2"), kChild, std::string(ops::kNothingToMerge)},
      {kParent, block_id("p3"), kChild, std::string(ops::kNothingToMerge)},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(merge(each.thread, each.block, each.target).error(), each.answer) << each.thread << " " << each.block;
  }
  // A refused merge must leave nothing stored on the target.
  EXPECT_TRUE(merges(kChild).empty());
  // A new harness without a canvas. The arguments are complete, so they pass decoding and the
  // missing canvas is what gets reported.
  EXPECT_EQ(testing::CommandHarness().call("merge", json{{"source", anchor_json(kParent, block_id("p1"))},
                                                           {"targetThreadId", kChild}}.dump())
                .error(),
            kNoCanvasOpen);
}

TEST_F(MergeTest, ALaterParentBlockBringsTheBranchMessageWholeUpToTheBlock) {
  auto view = merge(kParent, block_id("p6"), kChild);
  ASSERT_TRUE(view.has_value()) << view.error();
  // Checked for its size before the reference below is taken into it.
  const auto stored = merges(kChild);
  ASSERT_EQ(stored.size(), 1u);
  const model::MergeItem& item = stored[0];
  EXPECT_TRUE(model::is_valid_id(item.id, model::MERGE_PREFIX));
  EXPECT_EQ(item.source, (model::Anchor{kParent, block_id("p6")}));
  EXPECT_EQ(item.source_name, "Parent");
  // c2 is the child's last message and a reply, so the slice stands behind its whole exchange.
  EXPECT_EQ(item.after_message, message_id("c2"));
  // The question is left out because the child holds it entirely. The three blocks of the reply
  // become one turn, joined by blank lines, and start again at "Part one" although the child has
  // the first two.
  EXPECT_EQ(item.slice, (std::vector<model::Turn>{
                            {model::Turn::Assistant{"Part one\n\nPart two\n\nPart three"}},
                            {model::Turn::User{"Follow up"}},
                            {model::Turn::Assistant{"Later answer"}},
                        }));

  // Up to the follow-up only: the later reply stays behind.
  ASSERT_TRUE(merge(kParent, block_id("p5"), kEmpty));
  // Block p5 is the follow-up itself, which therefore ends the slice.
  EXPECT_EQ(merges(kEmpty).at(0).slice.back(), (model::Turn{model::Turn::User{"Follow up"}}));
  EXPECT_EQ(merges(kEmpty).at(0).after_message, std::nullopt) << "a target without messages";
}

// Calls the operation directly with a thread that is never stored, as only the place in its
// messages matters.
TEST_F(MergeTest, TheSliceStandsAfterTheLastAnsweredMessage) {
  const model::Message question = testing::user_message(message_id("e1"), {testing::block(block_id("e1"), "Hi")});
  const model::Message reply = testing::assistant_message(message_id("e2"), {testing::block(block_id("e2"), "Yo")});
  const model::Message unanswered = testing::user_message(message_id("e3"), {testing::block(block_id("e3"), "And?")});
  // A question still waiting for its reply doesn't count: with e1, e2 and e3 the slice stands
  // after e2, and with e1 alone it has no message to stand after.
  const struct {
    std::vector<model::Message> messages;
    std::optional<std::string> after;
  } cases[] = {
      {{}, std::nullopt},
      {{question}, std::nullopt},
      {{question, reply}, message_id("e2")},
      {{question, reply, unanswered}, message_id("e2")},
  };
  for (const auto& each : cases) {
    // Built anew for each row, so no messages carry over from the one before.
    model::Thread target = testing::thread(kEmpty, "Empty");
    target.messages = each.messages;
    EXPECT_EQ(ops::merge_after_message(target), each.after) << each.messages.size();
  }
}

TEST_F(MergeTest, TheSourceNameIsTheOneAtMergeTime) {
  ASSERT_TRUE(merge(kParent, block_id("p6"), kEmpty));
  // Renamed after the merge. The name was copied into the merge item, so a lookup through the
  // source's id would show up here as "Renamed".
  ASSERT_TRUE(harness.call_json("thread_rename", {{"threadId", kParent}, {"name", "Renamed"}, {"description", ""}}));
  EXPECT_EQ(merges(kEmpty).at(0).source_name, "Parent");
}

}  // namespace
}  // namespace ramifex::app::commands

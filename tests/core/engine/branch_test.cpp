/*
 * Checks what a new branch receives when it is taken at a block: a name and the notes the model
 * has not yet heard. The tests share a small canvas with one parent thread, change its comments,
 * marks or recorded deliveries, and branch at b2. What counts as heard depends on whether a note
 * was delivered up to the message that holds the branch block or only later.
 */
#include "core/ops/branch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/canvas_records.hpp"

namespace ramifex::ops {
namespace {

using model::Anchor;
using model::MarkState;
using model::NoteKind;
using namespace ramifex::testing;

// Messages m1 (user: b1), m2 (assistant: b2, b3), m3 (user: b4); the branch is taken at b2.
model::Canvas parent_canvas() {
  model::Canvas canvas;
  model::Thread& parent = add(canvas, thread("t_p", "Plans"));
  parent.messages = {user_message("m1", {block("b1", "one")}),
                     assistant_message("m2", {block("b2", "two"), block("b3", "three")}),
                     user_message("m3", {block("b4", "four")})};
  return canvas;
}

// Branches at b2 and returns just the inherited notes. A failed lookup is reported as a test
// failure and gives an empty list, so the caller does not read a missing result.
std::vector<model::Note> inherited(const model::Canvas& canvas) {
  auto start = branch_from_block(canvas.threads, Anchor{"t_p", "b2"});
  EXPECT_TRUE(start.has_value());
  return start ? start->inherited : std::vector<model::Note>{};
}

TEST(BranchFromBlock, NamesTheBranchAfterItsBlock) {
  model::Canvas canvas = parent_canvas();
  // The second message's first block is b2, the one the branch is taken at.
  canvas.threads.at("t_p").messages[1].blocks[0].md = "## Pricing **options** for teams";
  EXPECT_EQ(branch_from_block(canvas.threads, Anchor{"t_p", "b2"})->name, "Pricing options for teams");
  canvas.threads.at("t_p").messages[1].blocks[0].md = "---";
  EXPECT_EQ(branch_from_block(canvas.threads, Anchor{"t_p", "b2"})->name, "Branch of Plans");
}

TEST(BranchFromBlock, UnknownAnchorReportsTheLookup) {
  const model::Canvas canvas = parent_canvas();
  EXPECT_EQ(branch_from_block(canvas.threads, Anchor{"t_x", "b2"}).error(),
            model::CoreError::message("No such thread: t_x"));
  EXPECT_EQ(branch_from_block(canvas.threads, Anchor{"t_p", "b9"}).error(),
            model::CoreError::message("No such block b9 in thread t_p"));
}

TEST(BranchFromBlock, PendingCommentsUpToTheBranchBlock) {
  model::Canvas canvas = parent_canvas();
  // The last argument names the message a comment was delivered with. Delivery with m1 or m2 means
  // the branch's history already contains it, so it is left out. Delivery with m3, or with a
  // message that no longer exists, does not count as heard. Comments on b3 and b4 lie past the
  // branch block and are dropped.
  canvas.threads.at("t_p").notes.comments = {
      comment("b2", "later", 30),
      comment("b1", "delivered-after", 10, "m3"),
      comment("b1", "delivered-with-anchor-message", 10, "m2"),
      comment("b1", "delivered-earlier", 10, "m1"),
      comment("b1", "delivered-nowhere", 10, "m_gone"),
      comment("b2", "earlier", 20),
      comment("b2", "same-time", 20),
      comment("b3", "after-anchor-block", 5),
      comment("b4", "later-message", 5),
  };
  std::vector<std::string> texts;
  for (const model::Note& n : inherited(canvas)) {
    EXPECT_EQ(n.kind, NoteKind::Comment);
    texts.push_back(n.block_id + ":" + n.text.value_or("") + ":" + n.block_text);
  }
  // Block order comes first and time second, so b1 precedes b2. On b2 the times 20, 20, 30 put
  // "later" last although it was listed first, and the two equal times keep their listed order.
  EXPECT_EQ(texts, (std::vector<std::string>{"b1:delivered-after:one", "b1:delivered-nowhere:one",
                                             "b2:earlier:two", "b2:same-time:two", "b2:later:two"}));
}

// The mark a block has now is compared with the last mark delivered up to the anchor's message,
// and only a difference is inherited. Confirm in m1 followed by Reject in m2, with the block now
// confirmed, gives a new Confirm. A mark that was heard and then removed gives Withdraw.
TEST(BranchFromBlock, MarkChangesAgainstWhatTheModelLastHeard) {
  struct Case {
    const char* name;
    std::optional<MarkState> now;
    std::vector<std::pair<std::string, NoteKind>> delivered;  // message id, note kind on b1
    std::optional<NoteKind> inherited;
  };
  const std::vector<Case> cases = {
      {"confirmed, heard with an earlier message", MarkState::Confirm, {{"m1", NoteKind::Confirm}}, std::nullopt},
      {"confirmed, heard with the anchor's message", MarkState::Confirm, {{"m2", NoteKind::Confirm}}, std::nullopt},
      {"unmarked after the model heard a confirmation", std::nullopt, {{"m1", NoteKind::Confirm}}, NoteKind::Withdraw},
      {"rejected, never heard", MarkState::Reject, {}, NoteKind::Reject},
      {"confirmed, last heard a rejection", MarkState::Confirm,
       {{"m1", NoteKind::Confirm}, {"m2", NoteKind::Reject}}, NoteKind::Confirm},
      {"heard only after the anchor's message", MarkState::Confirm, {{"m3", NoteKind::Confirm}}, NoteKind::Confirm},
      {"withdrawn, then nothing", std::nullopt, {{"m1", NoteKind::Confirm}, {"m2", NoteKind::Withdraw}}, std::nullopt},
      {"no mark, never heard", std::nullopt, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    model::Canvas canvas = parent_canvas();
    auto& notes = canvas.threads.at("t_p").notes;
    if (c.now) notes.marks = {model::Mark{"b1", c.now, std::nullopt}};
    for (const auto& [message_id, kind] : c.delivered) {
      notes.deliveries[message_id].push_back(note(kind, "b1", "one"));
      // A delivered comment on the same block follows each mark. It must not be taken for the last
      // mark heard.
      notes.deliveries[message_id].push_back(note(NoteKind::Comment, "b1", "one", "noise"));
    }
    const auto got = inherited(canvas);
    if (c.inherited) {
      EXPECT_EQ(got, (std::vector<model::Note>{note(*c.inherited, "b1", "one")})) << c.name;
    } else {
      EXPECT_TRUE(got.empty()) << c.name;
    }
  }
}

// Within one delivery the later note counts. Here Reject is the last one heard and also the
// present mark, so nothing is inherited; if Confirm counted, a Reject would come back.
TEST(BranchFromBlock, LastNoteOfAMessageWins) {
  model::Canvas canvas = parent_canvas();
  auto& notes = canvas.threads.at("t_p").notes;
  notes.marks = {model::Mark{"b1", MarkState::Reject, std::nullopt}};
  notes.deliveries["m2"] = {note(NoteKind::Confirm, "b1", "one"), note(NoteKind::Reject, "b1", "one")};
  EXPECT_TRUE(inherited(canvas).empty());
}

TEST(BranchFromBlock, CommentsComeBeforeTheMarkOfTheirBlockAndAfterEarlierBlocks) {
  model::Canvas canvas = parent_canvas();
  auto& notes = canvas.threads.at("t_p").notes;
  // Times order comments only within a block: "early" at 99 still precedes the comments on b2 at
  // 10 and 20.
  notes.comments = {comment("b2", "second", 20), comment("b2", "first", 10), comment("b1", "early", 99)};
  notes.marks = {model::Mark{"b2", MarkState::Confirm, std::nullopt},
                 model::Mark{"b3", MarkState::Reject, std::nullopt}};
  std::vector<std::string> order;
  for (const model::Note& n : inherited(canvas)) order.push_back(n.block_id + ":" + n.text.value_or("mark"));
  EXPECT_EQ(order, (std::vector<std::string>{"b1:early", "b2:first", "b2:second", "b2:mark"}));
}

}  // namespace
}  // namespace ramifex::ops

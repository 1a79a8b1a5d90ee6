// Running a reply again: which last messages allow it, what on a failed reply keeps it, and
// the engine's record of failed replies.
#include <gtest/gtest.h>

#include <functional>

#include "app/commands/turn_commands.hpp"
#include "core/engine/busy.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::app::commands {
namespace {

using testing::CommandHarness;
using testing::ScriptedProvider;
using testing::thread_args;

// The first reply streams text and fails; every later one finishes.
std::shared_ptr<ScriptedProvider> failing_then_fine() {
  return std::make_shared<ScriptedProvider>(std::vector<testing::ProviderScript>{
      {testing::delta("Half"), testing::error("boom")}, {testing::delta("Whole"), testing::done()}});
}

// The record is keyed by thread id, not by message id. It is read with the canvas lock held, so
// that a reply's ending done under that lock is seen either whole or not at all.
bool failed(CommandHarness& harness, const std::string& thread) {
  auto engine = harness.open_engine();
  auto canvas = engine->canvas->lock();
  return engine->failed_replies->lock()->contains(thread);
}

// Sends and waits for the reply to end.
void send_and_wait(CommandHarness& harness, const std::string& thread) {
  harness.send(thread);
  // A failed ASSERT here leaves only this helper; the calling test goes on and fails at its own
  // checks.
  ASSERT_TRUE(testing::eventually([&] { return harness.idle(); }));
  // The reply's last event goes out under the canvas mutex, after its busy mark.
  { auto settled = harness.open_engine()->canvas->lock(); }
}

// Changes the canvas in memory and saves nothing. The change runs with the canvas lock held, so it
// should work on the canvas it is given and not go back through the harness.
void edit_canvas(CommandHarness& harness, const std::function<void(model::Canvas&)>& change) {
  auto engine = harness.open_engine();
  auto canvas = engine->canvas->lock();
  change(*canvas);
}

// Copies the roles out under the lock, so the result can be compared after the lock is gone. An
// unknown thread makes at() throw.
std::vector<model::MessageRole> roles(CommandHarness& harness, const std::string& thread) {
  auto engine = harness.open_engine();
  auto canvas = engine->canvas->lock();
  std::vector<model::MessageRole> out;
  for (const auto& message : canvas->threads.at(thread).messages) out.push_back(message.role);
  return out;
}

using enum model::MessageRole;

// Each block opens its own harness, so no message or failure record carries over from one kind of
// last message to the next.
TEST(TurnRetryTest, TheLastMessageDecides) {
  {  // none
    CommandHarness harness;
    harness.create("A");
    const std::string thread = harness.add_thread();
    EXPECT_EQ(harness.call("turn_retry", thread_args(thread)).error(), kNothingToRetry);
    EXPECT_EQ(harness.call("turn_retry", thread_args("t_missing")).error(), "No such thread: t_missing");
    // Neither refusal may leave a reply running or a busy mark behind.
    EXPECT_TRUE(harness.idle());
  }
  {  // a finished reply, then a document message
    CommandHarness harness;
    harness.create("A");
    const std::string thread = harness.add_thread();
    send_and_wait(harness, thread);
    // The last message is a reply, but one that finished. Only a reply on record as failed may be
    // run again.
    EXPECT_EQ(harness.call("turn_retry", thread_args(thread)).error(), kNothingToRetry);
    edit_canvas(harness, [&](model::Canvas& canvas) {
      // Put in by hand behind the finished reply, so the document message is now the last one and
      // decides.
      canvas.threads.at(thread).messages.push_back(model::Message{"m_doc", Document, {}, {}});
    });
    EXPECT_EQ(harness.call("turn_retry", thread_args(thread)).error(), kNothingToRetry);
    EXPECT_TRUE(harness.idle());
  }
  {  // a user message: its reply starts, nothing else changes
    CommandHarness harness;
    harness.create("A");
    const std::string thread = harness.add_thread();
    edit_canvas(harness, [&](model::Canvas& canvas) {
      // The user message is added without a send, so no reply was ever started for it and none is
      // on record as failed. The retry has to go by the role of the last message alone.
      canvas.threads.at(thread).messages.push_back(model::Message{"m_user", User, {}, {{"b_1", "Hi", 0}}});
    });
    auto view = harness.call("turn_retry", thread_args(thread));
    ASSERT_TRUE(view) << view.error();
    ASSERT_TRUE(testing::eventually([&] { return harness.idle(); }));
    // The message is answered where it stands; a retry that sent it again would give User, User,
    // Assistant.
    EXPECT_EQ(roles(harness, thread), (std::vector{User, Assistant}));
  }
  {  // a failed reply is replaced
    CommandHarness harness(failing_then_fine());
    harness.create("A");
    const std::string thread = harness.add_thread();
    send_and_wait(harness, thread);
    // Makes sure of the starting point: without the record the retry below would be refused, and
    // the test would say nothing about replacing.
    ASSERT_TRUE(failed(harness, thread));
    auto view = harness.call("turn_retry", thread_args(thread));
    ASSERT_TRUE(view) << view.error();
    ASSERT_TRUE(testing::eventually([&] { return harness.idle(); }));
    // Still two messages, because "Half" was taken out before "Whole" was added. Keeping the
    // failed reply would give User, Assistant, Assistant.
    EXPECT_EQ(roles(harness, thread), (std::vector{User, Assistant}));
    // The record has to go with the reply it was about, or the finished reply could be run again.
    EXPECT_FALSE(failed(harness, thread));
    auto engine = harness.open_engine();
    EXPECT_EQ(engine->canvas->lock()->threads.at(thread).messages.back().blocks.at(0).md, "Whole");
  }
}

TEST(TurnRetryTest, WhatHangsOnAFailedReplyKeepsIt) {
  // A case adds one thing that refers to the failed reply; blocks tells whether the retry must
  // then be refused.
  struct Case {
    std::string name;
    std::function<void(model::Canvas&, const std::string& thread, const model::Message& reply)> add;
    bool blocks;
  };
  // Comments, marks and the branch point at the reply's first block, the merge at the message
  // itself through after_message. A comment blocks whether its last field is empty or names a
  // message. The shelf item carries the text "Half" along with its anchor, and neither it nor a
  // delivery record under the reply's id holds the retry back.
  const std::vector<Case> cases = {
      {"branch", [](model::Canvas& canvas, const std::string& thread, const model::Message& reply) {
         model::Thread branch;
         branch.id = "t_branch";
         branch.parent = model::Anchor{thread, reply.blocks.at(0).id};
         canvas.threads.emplace(branch.id, branch);
       }, true},
      {"undelivered comment", [](model::Canvas& canvas, const std::string& thread, const model::Message& reply) {
         canvas.threads.at(thread).notes.comments.push_back({"c_1", reply.blocks.at(0).id, "why?", {}, std::nullopt});
       }, true},
      {"delivered comment", [](model::Canvas& canvas, const std::string& thread, const model::Message& reply) {
         canvas.threads.at(thread).notes.comments.push_back({"c_1", reply.blocks.at(0).id, "why?", {}, "m_x"});
       }, true},
      {"mark", [](model::Canvas& canvas, const std::string& thread, const model::Message& reply) {
         canvas.threads.at(thread).notes.marks.push_back({reply.blocks.at(0).id, std::nullopt, std::nullopt});
       }, true},
      {"merge", [](model::Canvas& canvas, const std::string& thread, const model::Message& reply) {
         model::MergeItem merge;
         merge.id = "g_1";
         merge.after_message = reply.id;
         canvas.threads.at(thread).notes.merges.push_back(merge);
       }, true},
      {"shelf item and delivery record", [](model::Canvas& canvas, const std::string& thread, const model::Message& reply) {
         canvas.threads.at(thread).notes.deliveries[reply.id] = {};
         canvas.threads.at(thread).notes.staged.push_back(
             model::Attached{model::Attached::Block{{thread, reply.blocks.at(0).id}, "Talk", "Half"}});
       }, false},
  };
  for (const Case& c : cases) {
    CommandHarness harness(failing_then_fine());
    harness.create("A");
    const std::string thread = harness.add_thread();
    send_and_wait(harness, thread);
    edit_canvas(harness, [&](model::Canvas& canvas) {
      // Copied before the case changes the canvas, so that the reply handed over does not depend
      // on what happens to the thread's own list.
      const model::Message reply = canvas.threads.at(thread).messages.back();
      c.add(canvas, thread, reply);
    });
    auto answer = harness.call("turn_retry", thread_args(thread));
    if (c.blocks) {
      EXPECT_EQ(answer.error(), kReplyInUse) << c.name;
      // A refusal changes nothing: the reply is still there and still counts as failed.
      EXPECT_TRUE(failed(harness, thread)) << c.name;
    } else {
      EXPECT_TRUE(answer) << c.name;
    }
    // In the case that is let through a second reply is running now; it has to end before the
    // harness goes away.
    EXPECT_TRUE(testing::eventually([&] { return harness.idle(); })) << c.name;
  }
}

// The retry takes the failed reply out and has to save the thread before the new reply starts.
// Here that save fails once, and a later send must still bring the removal to the file.
TEST(TurnRetryTest, AFailedSaveAnswersAndTheNextWriteStoresTheRemoval) {
  CommandHarness harness(failing_then_fine());
  harness.create("A");
  const std::string thread = harness.add_thread();
  send_and_wait(harness, thread);
  // Counted before the retry, so that the check below sees only events the retry itself would add.
  const auto changes = harness.shell->emitted("canvas:changed").size();
  // A folder where the thread file's temporary goes makes its write fail, even for root.
  const auto file = harness.root / "A.ramifex" / "threads" / (thread + ".md");
  const auto blocker = std::filesystem::path(file.string() + ".tmp");
  std::filesystem::create_directory(blocker);
  auto answer = harness.call("turn_retry", thread_args(thread));
  ASSERT_FALSE(answer);
  // The failed retry starts no reply, keeps the failure on record and tells the page of no change.
  EXPECT_TRUE(harness.idle());
  EXPECT_TRUE(failed(harness, thread));
  EXPECT_EQ(harness.shell->emitted("canvas:changed").size(), changes);

  std::filesystem::remove(blocker);
  // With the folder gone the thread can be written again. This send uses the second script, so its
  // reply is "Whole".
  send_and_wait(harness, thread);
  EXPECT_EQ(testing::read_file(file).find("Half"), std::string::npos);
  // The first message, then the new one and its reply. Had the failed reply survived, the roles
  // would be User, Assistant, User, Assistant.
  EXPECT_EQ(roles(harness, thread), (std::vector{User, User, Assistant}));
}

// The first reply fails before any text, so there is no message to replace and nothing is
// recorded. The second leaves "Half" and is recorded. The third finishes, which clears the record
// although it came from a plain send and not from a retry.
TEST(TurnRetryTest, OnlyAStoredReplyThatFailedIsRecorded) {
  CommandHarness harness(std::make_shared<ScriptedProvider>(std::vector<testing::ProviderScript>{
      {testing::error("no text")}, {testing::delta("Half"), testing::error("boom")},
      {testing::delta("Whole"), testing::done()}}));
  harness.create("A");
  const std::string thread = harness.add_thread();
  send_and_wait(harness, thread);
  EXPECT_FALSE(failed(harness, thread));
  send_and_wait(harness, thread);
  EXPECT_TRUE(failed(harness, thread));
  send_and_wait(harness, thread);
  EXPECT_FALSE(failed(harness, thread));
}

}  // namespace
}  // namespace ramifex::app::commands

// Editing threads through the dispatcher: rename, the model before the first reply, folding
// and the frames of many windows at once.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/commands/thread_commands.hpp"
#include "core/engine/busy.hpp"
#include "tests/app/commands/thread_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::block_id;
using testing::message_id;
using testing::thread_id;

// Changes existing threads through the dispatcher: their name, model, folded state and window
// frames. Two plain threads without messages are the starting point, and tests add messages or
// busy entries where a refusal depends on them. The refusal checks combine several faults in one
// call to show which is answered first. Where the question is whether the manifest gets written at
// all, the file is deleted first and looked for afterwards.
const std::string kThread = thread_id("a");
const std::string kOther = thread_id("b");

// Without messages the thread has no reply yet, which is the state in which its model may still be
// changed.
model::Thread plain_thread(std::string id, std::vector<model::Message> messages = {}) {
  model::Thread thread = testing::thread(std::move(id), "Plain");
  thread.model = "test:m";
  thread.messages = std::move(messages);
  return thread;
}

class ThreadEditTest : public ::testing::Test {
 protected:
  ThreadEditTest() {
    harness.put(plain_thread(kThread));
    harness.put(plain_thread(kOther));
  }
  fs::path manifest() { return harness.folder() / "ramifex.json"; }
  testing::ThreadsHarness harness;
};

TEST_F(ThreadEditTest, RenameTestsTheNameBeforeTheThreadAndStoresItTrimmed) {
  // Both the name and the thread are wrong here, and the answer is about the name. The next call
  // has a good name and so gets as far as the missing thread.
  EXPECT_EQ(harness.call_json("thread_rename", {{"threadId", "t_nope"}, {"name", " \n"}, {"description", ""}}).error(),
            kEmptyThreadName);
  EXPECT_EQ(harness.call_json("thread_rename", {{"threadId", "t_nope"}, {"name", "New"}, {"description", ""}}).error(),
            "No such thread: t_nope");
  ASSERT_TRUE(harness.call_json("thread_rename", {{"threadId", kThread}, {"name", "  Launch  "}, {"description", ""}}));
  const auto thread = harness.on_disk().threads.at(kThread);
  EXPECT_EQ(thread.name, "Launch");
  EXPECT_EQ(thread.description, "");
  EXPECT_TRUE(thread.named_by_user);
}

json model_args(const std::string& thread, const std::string& model) {
  return json{{"threadId", thread}, {"model", model}};
}

TEST_F(ThreadEditTest, SetModelChecksInOrder) {
  // The blank model is offered on purpose. It passes the test for unknown models, and the cases
  // below can then reach the busy check and the check for an empty model.
  harness.hub->models = {"test:m", "test:n", "  "};
  harness.edit([](model::Canvas& canvas) {
    canvas.threads.at(kOther).messages = {testing::user_message(message_id("1"), {testing::block(block_id("1"), "Hi")}),
                                          testing::assistant_message(message_id("2"), {testing::block(block_id("2"), "Yo")})};
  });
  // Marks a thread as replying although the canvas has no such thread. That the answer is still
  // about the reply shows that the busy check comes before the thread is looked up.
  harness.open_engine()->busy_map->lock()->emplace(thread_id("busy"), rt::CancelToken{});
  const struct {
    json args;
    // The order the cases show is: offered by the hub, not replying, not blank, thread exists, no
    // reply stored. The busy case also has a blank model, so busy wins over blank.
    std::string answer;
  } cases[] = {
      {model_args(kThread, "nope:x"), "Unknown model: nope:x"},
      {model_args(thread_id("busy"), "  "), std::string(kModelWhileReplying)},
      {model_args(kThread, "  "), "A model is required."},
      {model_args("t_nope", "test:n"), "No such thread: t_nope"},
      {model_args(kOther, "test:n"), std::string(kModelAfterReply)},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(harness.call_json("thread_set_model", each.args).error(), each.answer) << each.args.dump();
  }
  // The entry was put in by hand and no reply will end to remove it, so it is taken out by hand
  // too.
  harness.open_engine()->busy_map->lock()->clear();

  testing::CommandHarness closed;
  // The model is tested before the canvas: with none open, an unknown model is still answered as
  // unknown, and only an offered one gets as far as the missing canvas.
  EXPECT_EQ(closed.call("thread_set_model", model_args(kThread, "nope:x").dump()).error(), "Unknown model: nope:x");
  EXPECT_EQ(closed.call("thread_set_model", model_args(kThread, "test:m").dump()).error(), kNoCanvasOpen);
}

TEST(ThreadSetModelTest, TheModelChangesUntilTheFirstReplyIsStored) {
  rt::Oneshot<> gate = rt::oneshot();
  // One script for each send: the first fails at once, the second waits at the gate before its
  // text.
  testing::ThreadsHarness harness(std::make_shared<testing::ScriptedProvider>(std::vector<testing::ProviderScript>{
      {testing::error("down")},
      {testing::await_gate(std::move(gate.receiver)), testing::delta("Hi"), testing::done()}}));
  harness.hub->models = {"test:m", "test:n"};
  harness.put(plain_thread(kThread));

  harness.send(kThread);  // the first reply fails before any text: only the user message stays
  ASSERT_TRUE(harness.settle());
  // A lone user message doesn't fix the model; only a stored reply does, so the change that
  // follows succeeds.
  ASSERT_EQ(harness.in_memory().threads.at(kThread).messages.size(), 1u);
  ASSERT_TRUE(harness.call_json("thread_set_model", model_args(kThread, "test:n")));
  EXPECT_EQ(harness.on_disk().threads.at(kThread).model, "test:n");

  harness.send(kThread, "Again");  // streams until the gate opens
  // The same call is refused for two different reasons, first because a reply is running and, once
  // the gate has opened and it is stored, because a reply exists.
  EXPECT_EQ(harness.call_json("thread_set_model", model_args(kThread, "test:m")).error(), kModelWhileReplying);
  gate.sender.send({});
  ASSERT_TRUE(harness.settle());
  EXPECT_EQ(harness.call_json("thread_set_model", model_args(kThread, "test:m")).error(), kModelAfterReply);
  EXPECT_EQ(harness.on_disk().threads.at(kThread).model, "test:n");
}

TEST_F(ThreadEditTest, SetCollapsedRewritesTheManifestEvenWhenNothingChanges) {
  EXPECT_EQ(harness.call_json("thread_set_collapsed", {{"threadId", "t_nope"}, {"collapsed", true}}).error(),
            "No such thread: t_nope");
  // The thread is already unfolded, so its value can't show a write. With the manifest gone, the
  // file's return does.
  fs::remove(manifest());
  ASSERT_TRUE(harness.call_json("thread_set_collapsed", {{"threadId", kThread}, {"collapsed", false}}));
  ASSERT_TRUE(fs::exists(manifest()));
  ASSERT_TRUE(harness.call_json("thread_set_collapsed", {{"threadId", kThread}, {"collapsed", true}}));
  EXPECT_TRUE(harness.on_disk().manifest.ui.at(kThread).collapsed);
  EXPECT_FALSE(harness.on_disk().manifest.ui.at(kOther).collapsed);
}

// Only x and the width vary. A width of 0 makes the frame one that is refused.
json thread_frame(const std::string& id, int x, int w) {
  return json{{"threadId", id}, {"frame", {{"x", x}, {"y", 0}, {"w", w}, {"h", 100}}}};
}

TEST_F(ThreadEditTest, SetFramesIsAllOrNothing) {
  fs::remove(manifest());
  // The empty array is spelled out, as empty braces would give null in nlohmann::json.
  ASSERT_TRUE(harness.call_json("thread_set_frames", {{"frames", json::array()}}));
  EXPECT_FALSE(fs::exists(manifest())) << "an empty list writes nothing";

  // The first frame is good and the second is not, so a command that applied frames as it read
  // them would already have moved kThread.
  EXPECT_EQ(harness.call_json("thread_set_frames", {{"frames", {thread_frame(kThread, 5, 100), thread_frame(kOther, 5, 0)}}})
                .error(),
            "A window needs a size.");
  // The second entry has both an unknown thread and no width, and the thread is what the answer
  // names.
  EXPECT_EQ(harness.call_json("thread_set_frames", {{"frames", {thread_frame(kThread, 5, 100), thread_frame("t_nope", 5, 0)}}})
                .error(),
            "No such thread: t_nope");
  EXPECT_EQ(harness.in_memory().manifest.ui.at(kThread).x, std::nullopt) << "nothing moved";

  // kThread appears twice and its last entry wins: x goes to 9 and not 5, the width to 110 and not
  // 100.
  ASSERT_TRUE(harness.call_json("thread_set_frames", {{"frames", {thread_frame(kThread, 5, 100), thread_frame(kOther, 7, 90),
                                                                   thread_frame(kThread, 9, 110)}}}));
  const auto ui = harness.on_disk().manifest.ui;
  EXPECT_EQ(ui.at(kThread).x, 9);
  EXPECT_EQ(ui.at(kThread).w, 110);
  EXPECT_EQ(ui.at(kOther).x, 7);
}

}  // namespace
}  // namespace ramifex::app::commands

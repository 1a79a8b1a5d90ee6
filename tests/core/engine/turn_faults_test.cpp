// Saves that fail part-way through a turn: the failure becomes the sentence the page sees, the
// thread's mark is given back, and what was changed in memory stays for the next save.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/engine/busy.hpp"
#include "core/engine/send_message.hpp"
#include "core/engine/snapshot.hpp"
#include "core/engine/title_task.hpp"
#include "core/engine/titles.hpp"
#include "core/rt/task.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::engine {
namespace {

using namespace ramifex::testing;
namespace fs = std::filesystem;

// From here on every write into the canvas's "threads" folder fails.
void break_thread_files(const EngineFixture& fx) {
  // A regular file now stands where the folder was, so no path below that name can be created or
  // opened. Removing the folder first is required, because a file can't take the name of an
  // existing folder.
  fs::remove_all(fx.folder / "threads");
  write_file(fx.folder / "threads", "not a folder");
}

bool starts_with(const std::string& text, std::string_view start) { return text.starts_with(start); }

// Sends a message whose reply waits at the gate, makes every later save fail, opens the gate
// and returns the sink's calls once the reply has ended.
std::vector<SinkCall> finish_with_saves_failing(EngineFixture& fx, rt::Oneshot<>& gate) {
  // The order matters: the send's own save has to succeed before the folder is broken, and the
  // closed gate keeps the reply from finishing in between. Only the saves made at the reply's end
  // then fail.
  EXPECT_TRUE(send_message(*fx.engine, kTalkThread, "Hello", fx.sink));
  break_thread_files(fx);
  gate.sender.send({});
  // The first "canvas_changed" belongs to the send and the second ends the turn, so waiting for
  // two means that the list of calls is complete.
  EXPECT_TRUE(fx.sink->wait_for("canvas_changed", 2));
  // Checked at once, without polling: the thread's mark must already be gone when the last call
  // arrives.
  EXPECT_TRUE(running_threads(*fx.engine).empty());
  return fx.sink->calls();
}

// Here the folder is broken before the send, so the send itself returns the Io error and no reply
// is started. The sink hears nothing, yet the user's message stays in the thread.
TEST(TurnFaults, SaveFailingAtSendRefusesAndKeepsTheMessageInMemory) {
  EngineFixture fx(talk_canvas("test:m"), std::make_shared<ScriptedProvider>(ProviderScript{done()}));
  break_thread_files(fx);
  auto sent = send_message(*fx.engine, kTalkThread, "Hello", fx.sink);
  ASSERT_FALSE(sent.has_value());
  EXPECT_TRUE(std::holds_alternative<model::CoreError::Io>(sent.error().value));
  EXPECT_TRUE(running_threads(*fx.engine).empty());
  EXPECT_TRUE(fx.sink->calls().empty());
  EXPECT_EQ(fx.thread(kTalkThread).messages.size(), 1u);
}

TEST(TurnFaults, SaveFailingAtFinishIsReportedAndTheReplyStaysInMemory) {
  rt::Oneshot<> gate = rt::oneshot();
  EngineFixture fx(talk_canvas("test:m"), std::make_shared<ScriptedProvider>(ProviderScript{await_gate(gate.receiver), delta("Hi"), done()}));
  const auto calls = finish_with_saves_failing(fx, gate);
  // The four calls are the send's "canvas_changed", the delta "Hi", the error at index 2 and the
  // closing "canvas_changed". No "turn_done" follows a reply that could not be saved.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2].op, "turn_error");
  EXPECT_TRUE(starts_with(calls[2].text, "Could not save the reply: io: ")) << calls[2].text;
  EXPECT_EQ(fx.thread(kTalkThread).messages.size(), 2u);
}

TEST(TurnFaults, UsageThatCannotBeSavedIsReported) {
  rt::Oneshot<> gate = rt::oneshot();
  EngineFixture fx(talk_canvas("test:m"),
                   std::make_shared<ScriptedProvider>(ProviderScript{await_gate(gate.receiver), done(model::TokenUsage{3, 2, {}})}));
  const auto calls = finish_with_saves_failing(fx, gate);
  // The script sends no text, so there is no delta: index 1 is the failed usage save and index 2
  // the complaint about the empty reply. The first failure doesn't stop the turn from reporting
  // the second.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_TRUE(starts_with(calls[1].text, "Could not save the usage: io: ")) << calls[1].text;
  EXPECT_EQ(calls[2].text, "The model sent an empty reply.");
  EXPECT_EQ(fx.thread(kTalkThread).usage, (model::TokenUsage{3, 2, {}}));
}

TEST(TurnFaults, TitleThatCannotBeSavedIsReportedOnStandardErrorOnly) {
  EngineFixture fx(talk_canvas("test:m", false));
  model::Thread t = fx.thread(kTalkThread);
  // This thread is a local copy that only feeds the title request; the canvas in the engine never
  // gets these two messages.
  t.messages = {user_message("m_1", {block("b_1", "Q")}), assistant_message("m_2", {block("b_2", "A")})};
  break_thread_files(fx);
  ::testing::internal::CaptureStderr();
  // Called directly on the test's thread, so the title work is over when it returns and the
  // captured output can be read without waiting. The first line of the scripted answer, "Title",
  // becomes the name.
  title_task(std::string(kTalkThread), build_title_request(t, "m"), fx.engine->canvas, fx.engine->closing, fx.sink,
             std::make_shared<ScriptedProvider>(ProviderScript{delta("Title\nDescription."), done()}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(starts_with(err, "Couldn't save the title of thread " + std::string(kTalkThread) + ": io: ")) << err;
  EXPECT_TRUE(fx.sink->calls().empty());
  EXPECT_EQ(fx.thread(kTalkThread).name, "Title") << "the title stays in memory for the next save";
}

TEST(TurnFaults, TheViewSentAtSendShowsTheMessageAndTheBusyThread) {
  rt::Oneshot<> gate = rt::oneshot();
  EngineFixture fx(talk_canvas("test:m"), std::make_shared<ScriptedProvider>(ProviderScript{await_gate(gate.receiver), done()}));
  std::vector<model::CanvasView> views;
  // The view is built inside the callback, from the canvas handed to it, because the busy list has
  // to be seen as it is at that very call and not after the turn.
  fx.sink->on_canvas_changed([&](const model::Canvas& canvas) { views.push_back(canvas_snapshot(*fx.engine, canvas)); });
  ASSERT_TRUE(send_message(*fx.engine, kTalkThread, "Hello", fx.sink));
  gate.sender.send({});
  ASSERT_TRUE(fx.sink->wait_for("canvas_changed", 2));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].busy, std::vector<std::string>{std::string(kTalkThread)});
  EXPECT_EQ(views[0].data.threads.at(std::string(kTalkThread)).messages.size(), 1u);
  EXPECT_TRUE(views[1].busy.empty());
  EXPECT_EQ(views[1].revision, 2u);
}

// The channel holds 64 events. With 65 to send and nobody reading, the count stops at 64, and one
// read makes room for exactly one more.
TEST(ReplyChannel, The65thSendWaitsUntilOneIsRead) {
  auto channel = make_reply_channel();
  auto provider = std::make_shared<ScriptedProvider>(ProviderScript{flood(65), done()});
  auto body = rt::spawn("provider", provider->start_reply(TurnRequest{}, std::move(channel.sender), rt::CancelToken()));
  ASSERT_TRUE(eventually([&] { return provider->sent() == 64; }));
  // Reaching 64 proves little by itself; the pause gives a wrongly accepted 65th send time to show
  // up in the count.
  pause_briefly();
  EXPECT_EQ(provider->sent(), 64u);
  ASSERT_TRUE(channel.receiver.recv().has_value());
  ASSERT_TRUE(eventually([&] { return provider->sent() == 65; }));
  // Draining is needed before the join: the 65th event has filled the channel again, so the
  // closing done event would wait for room and the body would never end.
  while (channel.receiver.recv()) {
  }
  EXPECT_TRUE(body.join().has_value());
}

}  // namespace
}  // namespace ramifex::engine

// Sending a message and stopping its reply through the commands.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include <fmt/format.h>

#include "core/engine/busy.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::app::commands {
namespace {

using namespace std::chrono_literals;
using testing::CommandHarness;
using testing::ScriptedProvider;
using testing::thread_args;

// Dumping through the JSON library escapes the text, so the blank case " \n\t" below reaches the
// command as a valid argument object and is refused for its content, not for its form.
std::string send_args(std::string_view thread, std::string_view text) {
  return nlohmann::json{{"threadId", thread}, {"text", text}}.dump();
}

// The gated first script keeps the reply in Gated running while the refusals are tried; the second
// script serves the one send that is accepted, to Other.
TEST(MessageSendTest, EachRefusalLeavesTheThreadAsItWas) {
  auto gate = rt::oneshot();
  CommandHarness harness(std::make_shared<ScriptedProvider>(
      std::vector<testing::ProviderScript>{{testing::await_gate(std::move(gate.receiver)), testing::done()},
                                   {testing::delta("Hi"), testing::done()}}));
  harness.create("A");
  const std::string gated = harness.add_thread("Gated");
  const std::string waiting = harness.add_thread("Waiting");
  const std::string other = harness.add_thread("Other");
  ASSERT_TRUE(harness.call("message_send", send_args(gated, "first")));
  // The entry is put into the map by hand with Waiting as its thread. No file is really being
  // read, so nothing ends the wait while the cases run.
  harness.open_engine()->import_map->lock()->emplace(
      "i_000000000000", engine::ImportEntry{"i_000000000000", "a.txt", waiting, {}});

  // One refused send: the thread it goes to, its text and the exact error expected.
  struct Case {
    std::string thread;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {gated, "again", "This thread is still replying."},
      {waiting, "hello", "Wait for the files to finish reading."},
      {other, " \n\t", "Message cannot be empty."},
      {"t_missing", "hello", "No such thread: t_missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness.call("message_send", send_args(c.thread, c.text)).error(), c.error) << c.thread;
  }
  // A refused send must not leave a busy mark behind, so Gated alone is listed, although all three
  // threads and an unknown id were tried.
  EXPECT_EQ(engine::running_threads(*harness.open_engine()), std::vector<std::string>{gated});

  // The file bound for one thread holds no other back, and text follows a blank attempt.
  auto sent = harness.call("message_send", send_args(other, "hello"));
  ASSERT_TRUE(sent) << sent.error();
  // Opened only now, because an earlier end of the first reply would turn the still-replying
  // refusal into an accepted send.
  gate.sender.send({});
  EXPECT_TRUE(testing::eventually([&] { return harness.idle(); }));
}

// The gate holds the reply back before its first text, so the answer and the single change event
// can be compared while the thread is surely still busy.
TEST(MessageSendTest, TheAnswerListsTheThreadBusyAboveTheChangeTheSendEmitted) {
  auto gate = rt::oneshot();
  CommandHarness harness(std::make_shared<ScriptedProvider>(
      testing::ProviderScript{testing::await_gate(std::move(gate.receiver)), testing::delta("Hi"), testing::done()}));
  harness.create("A");
  const std::string thread = harness.add_thread();
  auto view = harness.call("message_send", send_args(thread, "Hello"));
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->at("busy"), nlohmann::json::array({thread}));
  const auto changes = harness.shell->emitted("canvas:changed");
  ASSERT_EQ(changes.size(), 1u);
  // Strictly greater, not equal: the answer with the busy thread has to count as newer than the
  // change event the same send emitted.
  EXPECT_GT(view->at("revision").get<std::uint64_t>(),
            nlohmann::json::parse(changes[0].text).at("revision").get<std::uint64_t>());

  gate.sender.send({});
  // Waiting for turn:done first means the log read below holds the whole reply, and that the
  // search for it finds an element before it is dereferenced.
  ASSERT_TRUE(testing::eventually([&] { return !harness.shell->emitted("turn:done").empty(); }));
  std::vector<std::string> names;
  for (const auto& entry : harness.shell->log()) {
    if (entry.kind == "emit") names.push_back(entry.name);
  }
  EXPECT_EQ(names.front(), "canvas:changed");
  EXPECT_EQ(std::count(names.begin(), names.end(), "turn:delta"), 1);
  // Skips the two kinds of event that may come before the end. The first event of another kind has
  // to be turn:done, so nothing else slips in ahead of it.
  EXPECT_EQ(*std::find_if(names.begin(), names.end(), [](auto& n) { return n != "canvas:changed" && n != "turn:delta"; }),
            "turn:done");
  EXPECT_TRUE(testing::eventually([&] { return harness.idle(); }));
}

// Without the gate the first reply could end before the second send is looked at, and both would
// be accepted.
TEST(MessageSendTest, OfTwoConcurrentSendsExactlyOneIsRefusedAsReplying) {
  auto gate = rt::oneshot();
  CommandHarness harness(std::make_shared<ScriptedProvider>(
      testing::ProviderScript{testing::await_gate(std::move(gate.receiver)), testing::done()}));
  harness.create("A");
  const std::string thread = harness.add_thread();
  const auto first = harness.start("message_send", send_args(thread, "one"));
  const auto second = harness.start("message_send", send_args(thread, "two"));
  const auto a = harness.wait(first);
  const auto b = harness.wait(second);
  // Which send wins is left open. The values differ only if one succeeded and one failed, and the
  // next line then picks the failed one: if a succeeded it reads b, otherwise a.
  EXPECT_NE(a.has_value(), b.has_value());
  EXPECT_EQ((a ? b : a).error(), "This thread is still replying.");
  gate.sender.send({});
  EXPECT_TRUE(testing::eventually([&] { return harness.idle(); }));
}

// A cancel without a canvas is an error, but with one open it succeeds even when there is nothing
// to stop, whether the thread is idle or does not exist.
TEST(TurnCancelTest, AnIdleOrUnknownThreadAnswersTheView) {
  CommandHarness harness;
  EXPECT_EQ(harness.call("turn_cancel", thread_args("t_x")).error(), "No canvas is open.");
  harness.create("A");
  const std::string thread = harness.add_thread();
  for (const std::string& id : {thread, std::string("t_missing")}) {
    auto view = harness.call("turn_cancel", thread_args(id));
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->at("busy"), nlohmann::json::array());
  }
  EXPECT_TRUE(harness.shell->emitted("turn:error").empty());
}

// The scripted reply waits for its cancel and would not end by itself, so reaching idle shows that
// the cancel got through. A cancelled reply is told neither as done nor as an error.
TEST(TurnCancelTest, AStuckReplyStopsWithoutTheCommandWaiting) {
  CommandHarness harness(std::make_shared<ScriptedProvider>(testing::ProviderScript{testing::await_cancel(), testing::cancelled()}));
  harness.create("A");
  const std::string thread = harness.add_thread();
  ASSERT_TRUE(harness.call("message_send", send_args(thread, "Hello")));
  ASSERT_TRUE(harness.call("turn_cancel", thread_args(thread)));
  EXPECT_TRUE(testing::eventually([&] { return harness.idle(); }));
  EXPECT_TRUE(harness.shell->emitted("turn:done").empty());
  EXPECT_TRUE(harness.shell->emitted("turn:error").empty());
}

// A cancel that races the reply's end: the reply ends in exactly one way and its mark goes.
TEST(TurnCancelTest, ACancelRacingTheEndLeavesOneEndingAndNoBusyMark) {
  // The fixed seed gives the same row of pauses, 0 to 2999 microseconds, on each run; the
  // scheduling of the threads still varies.
  std::mt19937 random(20261216);
  for (int round = 0; round < 12; ++round) {
    // Even rounds race the cancel against a normal end, odd rounds against a failure: round 0
    // finishes, round 1 fails with "boom".
    const bool fails = round % 2 == 1;
    CommandHarness harness(std::make_shared<ScriptedProvider>(
        testing::ProviderScript{testing::delta("Hi"), fails ? testing::error("boom") : testing::done()}));
    harness.create("A");
    const std::string thread = harness.add_thread();
    ASSERT_TRUE(harness.call("message_send", send_args(thread, "Hello")));
    // The pause only picks the moment of the cancel in the reply's course; nothing waits on it.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    // This holds whichever side wins, since cancelling a thread whose reply is already over also
    // answers the view.
    ASSERT_TRUE(harness.call("turn_cancel", thread_args(thread)));
    ASSERT_TRUE(testing::eventually([&] { return harness.idle(); })) << "round " << round;
    // Gives a second, late ending time to show up before the events are counted.
    testing::pause_briefly();
    const auto endings = harness.shell->emitted("turn:done").size() + harness.shell->emitted("turn:error").size();
    // The sum is 0 when the cancel came first and 1 when the reply ended by itself; 2 would mean
    // that one reply was ended twice.
    EXPECT_LE(endings, 1u) << "round " << round;
  }
}

}  // namespace
}  // namespace ramifex::app::commands

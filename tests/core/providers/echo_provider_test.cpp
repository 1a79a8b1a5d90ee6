/*
 * Checks the echo provider, which answers with the last user turn or plays a given list of events,
 * pausing before each one. Replies run through a real reply channel, mostly on the test's own
 * thread; only the test that cancels during a pause needs a second one. The end of a reply shows
 * as a closed channel, so sending nothing and finishing are checked together. The last test covers
 * the entry under which the provider is listed.
 */
#include "core/providers/echo_provider.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/rt/task.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using model::Turn;
using namespace std::chrono_literals;

// Everything but the turns is fixed, because the echo depends on nothing else.
engine::TurnRequest request_with(std::vector<Turn> turns) {
  return engine::TurnRequest{"t_x", "echo", "system", std::move(turns), false};
}

// Runs one reply to its end and returns every event it sent.
std::vector<StreamEvent> play(EchoProvider& provider, engine::TurnRequest request) {
  auto channel = engine::make_reply_channel();
  // start_reply only builds the body; the last pair of parentheses runs it here to its end. Nobody
  // reads meanwhile, so this suits short replies that fit into the channel. The sender goes with
  // the body, which closes the channel and ends the loop below.
  provider.start_reply(std::move(request), std::move(channel.sender), rt::CancelToken())();
  std::vector<StreamEvent> events;
  while (auto event = channel.receiver.recv()) events.push_back(std::move(*event));
  return events;
}

TEST(EchoProvider, EchoesTheLastUserTurn) {
  EchoProvider echo;
  EXPECT_FALSE(echo.counts_usage());
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    std::string echoed;
  };
  // The reply has the same three events in every case; without a user turn the middle delta is
  // simply empty.
  const std::vector<Case> cases = {
      {"last user turn, searched from the end",
       {Turn{Turn::User{"first"}}, Turn{Turn::User{"hello"}}, Turn{Turn::Context{"L", "ctx", {}}}},
       "hello"},
      {"no user turn", {Turn{Turn::Assistant{"a"}}}, ""},
      {"no turns at all", {}, ""},
      // The last user turn is the one echoed, even when it is empty.
      {"empty last user turn", {Turn{Turn::User{"hi"}}, Turn{Turn::User{""}}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play(echo, request_with(c.turns)),
              (std::vector<StreamEvent>{{StreamEvent::Delta{"echo: "}}, {StreamEvent::Delta{c.echoed}},
                                        {StreamEvent::Done{}}}))
        << c.name;
  }
}

TEST(EchoProvider, OnlyTheTurnsOfTheRequestMatter) {
  EchoProvider echo;
  // Model, instructions, key and the one-off flag all differ from request_with, yet the events are
  // the same.
  engine::TurnRequest title{"title-t_x", "other", "", {Turn{Turn::User{"hello"}}}, true};
  EXPECT_EQ(play(echo, title), (std::vector<StreamEvent>{{StreamEvent::Delta{"echo: "}},
                                                         {StreamEvent::Delta{"hello"}},
                                                         {StreamEvent::Done{}}}));
}

TEST(EchoProvider, PlaysItsScriptUnchanged) {
  // An error does not end the script, and its text is passed on unmasked, key included.
  const std::vector<StreamEvent> script = {{StreamEvent::Activity{"thinking"}},
                                           {StreamEvent::Error{"Echo: key sk-123 refused"}},
                                           {StreamEvent::Delta{"after the end"}}};
  // The third argument is what counts_usage reports; the default provider reports false.
  EchoProvider echo(script, 1ms, true);
  EXPECT_TRUE(echo.counts_usage());
  EXPECT_EQ(play(echo, request_with({})), script);
}

TEST(EchoProvider, CancellationDuringAPauseSendsNothingMore) {
  // A pause no machine outlasts: only the cancel can end it. The reply is most likely in it by
  // the cancel; on a slow machine the cancel may come first, which ends the reply the same way.
  EchoProvider echo(std::vector<StreamEvent>{{StreamEvent::Delta{"one"}}, {StreamEvent::Delta{"two"}}},
                    std::chrono::hours(1));
  auto channel = engine::make_reply_channel();
  rt::CancelToken token;
  auto task = rt::spawn("echo", echo.start_reply(request_with({}), std::move(channel.sender), token));
  testing::pause_briefly();
  token.cancel();
  // The first result is already Closed, so not even "one" was sent: the pause comes before the
  // event.
  EXPECT_EQ(channel.receiver.recv().error(), rt::RecvError::Closed);
  EXPECT_TRUE(task.join().has_value());
}

TEST(EchoProvider, CancelledBeforeTheFirstPauseEndsSendingNothing) {
  EchoProvider echo(std::vector<StreamEvent>{{StreamEvent::Delta{"one"}}}, std::chrono::hours(1));
  auto channel = engine::make_reply_channel();
  rt::CancelToken token;
  token.cancel();
  // Runs on the test's own thread, so a body that ignored the cancelled token would hold the test
  // for an hour.
  echo.start_reply(request_with({}), std::move(channel.sender), token)();
  EXPECT_EQ(channel.receiver.recv().error(), rt::RecvError::Closed);
}

TEST(EchoProvider, StopsWhenTheEngineNoLongerListens) {
  EchoProvider echo;
  auto channel = engine::make_reply_channel();
  // With the receiver closed beforehand the first send fails, and the body must return instead of
  // carrying on.
  channel.receiver.close();
  echo.start_reply(request_with({Turn{Turn::User{"x"}}}), std::move(channel.sender), rt::CancelToken())();
  EXPECT_EQ(channel.receiver.try_recv().error(), rt::RecvError::Closed);
}

TEST(EchoEntry, IsAReadyRowWithOneModel) {
  HubEntry entry = echo_entry();
  // The raw strings use the delimiter j because the label "Echo (debug)" contains the characters
  // that would end a plain one.
  EXPECT_EQ(provider_statuses_json({entry.status}),
            R"j([{"id":"echo","label":"Echo (debug)","kind":"debug","state":"ready","detail":"",)j"
            R"j("models":[{"modelRef":"echo:echo","label":"Echo","contextTokens":null}]}])j");
  ASSERT_NE(entry.provider, nullptr);
  EXPECT_FALSE(entry.provider->counts_usage());
}

}  // namespace
}  // namespace ramifex::providers

// Ending a Claude Code reply early: the caller's cancellation at each stage, a child that
// stops reading its input, and a stop from outside. Whatever the stage, nothing is sent after
// it, and no entry, child, zombie or thread is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/providers/claude_code_sessions.hpp"
#include "tests/support/claude_code_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/running_reply.hpp"

namespace ramifex::providers {
namespace {

namespace fs = std::filesystem;
using engine::StreamEvent;
using testing::eventually;
using testing::user_turn;

const std::string kWorking = testing::text_delta_line("working").dump();
const std::string kMegabyte(std::size_t{1} << 20, 'm');

class ClaudeCodeCancelTest : public testing::ClaudeCodeTest {
 protected:
  pid_t started_pid(std::size_t index = 0) const {
    return eventually([&] { return starts().size() > index; }) ? starts().at(index)["pid"].get<pid_t>() : -1;
  }

  void expect_nothing_left(ClaudeCodeProvider& claude, pid_t child) {
    EXPECT_TRUE(claude_session_keys(claude.state()).empty());
    EXPECT_TRUE(eventually([&] { return testing::reaped_by_us(child); })) << child;
    EXPECT_TRUE(eventually([] { return testing::threads_named("claude-stderr") == 0; }));
  }

  // Sends the message, waits until `ready` holds, cancels, and expects no further event.
  template <class Ready>
  void cancel_when(ClaudeCodeProvider& claude, engine::TurnRequest request, Ready ready) {
    rt::CancelToken token;
    testing::RunningReply running(claude, std::move(request), token);
    ready(running);
    token.cancel();
    EXPECT_EQ(running.rest(), std::vector<StreamEvent>{});
  }
};

TEST_F(ClaudeCodeCancelTest, BeforeTheStart) {
  ClaudeCodeProvider claude(setup());
  rt::CancelToken token;
  token.cancel();
  EXPECT_EQ(reply(claude, request("t1", {user_turn("hi")}), token), std::vector<StreamEvent>{});
  EXPECT_TRUE(starts().empty());
  EXPECT_TRUE(claude_session_keys(claude.state()).empty());
}

TEST_F(ClaudeCodeCancelTest, DuringTheFirstWriteToAChildThatNeverReads) {
  script({{"neverRead", true}});
  ClaudeCodeProvider claude(setup());
  pid_t child = -1;
  cancel_when(claude, request("t1", {user_turn(kMegabyte)}), [&](testing::RunningReply&) {
    child = started_pid();
    testing::pause_briefly();
  });
  expect_nothing_left(claude, child);
}

TEST_F(ClaudeCodeCancelTest, DuringAFollowUpToAChildThatStoppedReading) {
  script({{"scripts", {{{"match", "one"}, {"steps", {{{"echo", true}}}}, {"hang", true}}}}});
  ClaudeCodeProvider claude(setup());
  ASSERT_TRUE(std::holds_alternative<StreamEvent::Done>(reply(claude, request("t1", {user_turn("one")})).back().value));
  const pid_t child = started_pid();
  cancel_when(claude, request("t1", {user_turn("one"), testing::assistant_turn("one"), user_turn(kMegabyte)}),
              [](testing::RunningReply&) { testing::pause_briefly(); });
  // The cancelled follow-up starts no fresh child.
  EXPECT_EQ(starts().size(), 1u);
  expect_nothing_left(claude, child);
}

TEST_F(ClaudeCodeCancelTest, WhileStreaming) {
  script({{"scripts", {{{"steps", {kWorking}}}}}});
  ClaudeCodeProvider claude(setup());
  cancel_when(claude, request("t1", {user_turn("hi")}), [](testing::RunningReply& running) {
    EXPECT_EQ(running.next(), StreamEvent{StreamEvent::Delta{"working"}});
  });
  expect_nothing_left(claude, started_pid());
}

TEST_F(ClaudeCodeCancelTest, AStopFromOutsideEndsTheReplyWithItsSentence) {
  script({{"scripts", {{{"steps", {kWorking}}}}}});
  ClaudeCodeProvider claude(setup());
  testing::RunningReply running(claude, request("t1", {user_turn("hi")}));
  EXPECT_EQ(running.next(), StreamEvent{StreamEvent::Delta{"working"}});
  stop_claude_sessions(claude);
  EXPECT_EQ(running.rest(), std::vector{StreamEvent{StreamEvent::Error{"Claude Code was stopped"}}});
  EXPECT_FALSE(fs::exists(scratch() / "t1"));
  expect_nothing_left(claude, started_pid());
}

}  // namespace
}  // namespace ramifex::providers

// Kept Claude Code children: a follow-up written to the same child, a fresh child when the
// model changed or the kept one died, nothing left by a title request, eviction of the
// oldest idle children, and the sweeper.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/model/cli_transcript.hpp"
#include "core/providers/claude_code_sessions.hpp"
#include "tests/support/claude_code_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::StreamEvent;
using testing::assistant_turn;
using testing::context_turn;
using testing::eventually;
using testing::reaped_by_us;
using testing::user_turn;
using testing::events::delta;
using testing::events::error;

using Table = std::map<std::string, bool>;

// These tests hold one provider over several messages and judge it by the process id and content
// that the fake logs for each message. An equal id with just the new text means the kept child
// went on, and a different id with the rendered conversation means a new one took over.
// claude_session_keys() shows the table of kept children, where true marks a child that is busy
// replying. Where a process, folder or thread may end after the reply has returned, the test waits
// with eventually(); a direct check means it must be done by then.
bool is_done(const std::vector<StreamEvent>& events) {
  return !events.empty() && std::holds_alternative<StreamEvent::Done>(events.back().value);
}

// say() keeps `turns` in step with the provider: it adds the user's turn, sends the whole
// conversation, then adds the answer.
class ClaudeCodeSessionsTest : public testing::ClaudeCodeTest {
 protected:
  // One message of the conversation in `turns`, with the answer added to it.
  std::vector<StreamEvent> say(ClaudeCodeProvider& claude, const std::string& key, std::vector<model::Turn>& turns,
                               const std::string& text, const std::string& model = "sonnet") {
    turns.push_back(user_turn(text));
    auto events = reply(claude, request(key, turns, model));
    // Only the stored text is added, without anything a reset replaced, because a later message
    // has to show the provider the same answer that it noted itself.
    turns.push_back(assistant_turn(testing::stored_text(events)));
    return events;
  }
};

TEST_F(ClaudeCodeSessionsTest, AFollowUpIsWrittenToTheSameChild) {
  ClaudeCodeProvider claude(setup());
  std::vector<model::Turn> turns;
  ASSERT_TRUE(is_done(say(claude, "t1", turns, "one")));
  EXPECT_EQ(claude_session_keys(claude.state()), (Table{{"t1", false}}));
  // The note is added after the first answer, so it is something the kept child has not seen and
  // must travel with the next message.
  turns.push_back(context_turn("Note", "a pinned note"));
  ASSERT_TRUE(is_done(say(claude, "t1", turns, "two  words")));

  const auto read = inputs();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].pid, read[0].pid);
  // By now `turns` holds one, its answer, the note, two and its answer, so index 2 is the note.
  // The child gets just that and the new text, whose double space must survive.
  EXPECT_EQ(read[1].content, model::render_turns(std::span(turns).subspan(2, 1)) + "\n\ntwo  words");
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(ClaudeCodeSessionsTest, ASwitchedModelGetsAFreshChildWithTheWholeConversation) {
  ClaudeCodeProvider claude(setup());
  std::vector<model::Turn> turns;
  say(claude, "t1", turns, "one");
  ASSERT_TRUE(is_done(say(claude, "t1", turns, "two", "opus")));

  const auto read = inputs();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_NE(read[1].pid, read[0].pid);
  // say() has already added the second answer, which was not there when the prompt was sent, so
  // the last turn is left out.
  EXPECT_EQ(read[1].content, model::render_cli_prompt(std::vector(turns.begin(), turns.end() - 1)));
  EXPECT_EQ(starts().at(1)["argv"].back(), "opus");
  // The replaced child is ended in the background, so the new reply does not have to wait for it.
  EXPECT_TRUE(eventually([&] { return reaped_by_us(read[0].pid); }));
}

TEST_F(ClaudeCodeSessionsTest, AKeptChildThatDiedIsReplacedSilently) {
  // The script matches only the message "one": the fake answers it and then exits, which leaves
  // the provider with a kept child that is dead.
  script({{"scripts", {{{"match", "one"}, {"steps", {{{"echo", true}}}}, {"exit", 0}}}}});
  ClaudeCodeProvider claude(setup());
  std::vector<model::Turn> turns;
  say(claude, "t1", turns, "one");
  const pid_t first = inputs().at(0).pid;
  // Without this wait the second message could reach the child while it is still alive, and the
  // test would no longer cover a dead one.
  ASSERT_TRUE(eventually([&] { return testing::ended(first); }));
  ASSERT_TRUE(is_done(say(claude, "t1", turns, "two")));

  const auto read = inputs();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_NE(read[1].pid, first);
  EXPECT_EQ(read[1].content, model::render_cli_prompt(std::vector(turns.begin(), turns.end() - 1)));
  // Checked without waiting: the dead child must have been reaped by the time the second reply is
  // over.
  EXPECT_TRUE(reaped_by_us(first));
}

TEST_F(ClaudeCodeSessionsTest, TheKeptTurnHoldsOnlyTheTextAfterTheLastReset) {
  const std::string tool =
      R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"server_tool_use","name":"web_search"}},"parent_tool_use_id":null})";
  const std::string start = R"({"type":"stream_event","event":{"type":"message_start"},"parent_tool_use_id":null})";
  const std::string text = testing::text_delta_line("Found it").dump();
  // The same text comes before and after the tool use. If the reset were ignored, the answer would
  // be noted as "Found itFound it" and would not match the history sent with the next message.
  script({{"scripts", {{{"match", "one"}, {"steps", {text, tool, start, text, R"({"type":"result"})"}}}}}});
  ClaudeCodeProvider claude(setup());
  std::vector<model::Turn> turns;
  say(claude, "t1", turns, "one");
  EXPECT_EQ(turns.back(), assistant_turn("Found it"));
  say(claude, "t1", turns, "two");
  const auto read = inputs();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].pid, read[0].pid);
  EXPECT_EQ(read[1].content, "two");
}

TEST_F(ClaudeCodeSessionsTest, ATitleRequestLeavesNothingBehind) {
  ClaudeCodeProvider claude(setup());
  auto title = request("title-t1", {user_turn("Name this")});
  // The flag is what separates this from a normal reply, whose child and folder would be kept.
  title.one_off = true;
  ASSERT_TRUE(is_done(reply(claude, title)));
  EXPECT_TRUE(claude_session_keys(claude.state()).empty());
  // The folder and the process are checked at once, so a one-off reply has to clean up before it
  // ends.
  EXPECT_FALSE(fs::exists(scratch() / "title-t1"));
  EXPECT_TRUE(reaped_by_us(inputs().at(0).pid));
}

TEST_F(ClaudeCodeSessionsTest, ASeventhConversationEvictsTheLeastRecentlyUsed) {
  ClaudeCodeProvider claude(setup());
  // Six idle children are as many as are kept. They are started one after another, which fixes
  // their order of use from k0 to k5.
  for (int i = 0; i < 6; ++i) reply(claude, request("k" + std::to_string(i), {user_turn("hi")}));
  // k0 becomes the most recent; k1 is now the oldest.
  std::vector<model::Turn> turns{user_turn("hi"), assistant_turn("hi")};
  // The history above matches the echoed "hi", so this goes on with k0's child and makes it the
  // latest used.
  say(claude, "k0", turns, "again");
  ASSERT_EQ(claude_session_keys(claude.state()).size(), 6u);
  // Inputs are logged in the order sent, so index 1 is still k1; the second message to k0 comes
  // last.
  const pid_t k1 = inputs().at(1).pid;

  ASSERT_TRUE(is_done(reply(claude, request("k6", {user_turn("hi")}))));
  const Table expected{{"k0", false}, {"k2", false}, {"k3", false}, {"k4", false}, {"k5", false}, {"k6", false}};
  EXPECT_EQ(claude_session_keys(claude.state()), expected);
  EXPECT_FALSE(fs::exists(scratch() / "k1"));
  EXPECT_TRUE(fs::exists(scratch() / "k2"));
  EXPECT_TRUE(eventually([&] { return reaped_by_us(k1); }));
}

TEST_F(ClaudeCodeSessionsTest, SixBusyRepliesStillAdmitASeventh) {
  // The script writes text but no result, so each of these replies stays open until it is
  // cancelled.
  const nlohmann::json slow = {{"match", "slow"}, {"steps", {testing::text_delta_line("working").dump()}}};
  script({{"scripts", {slow}}});
  ClaudeCodeProvider claude(setup());
  std::vector<rt::CancelToken> tokens(6);
  std::vector<std::unique_ptr<testing::RunningReply>> running;
  for (int i = 0; i < 6; ++i) {
    running.push_back(std::make_unique<testing::RunningReply>(claude, request("b" + std::to_string(i), {user_turn("slow")}), tokens[i]));
    // Waiting for the first text ensures that all six children are busy before the next requests
    // are made.
    EXPECT_EQ(running.back()->next(), delta("working"));
  }
  // One conversation can have only one reply at a time. The second request is refused and the
  // running one is left alone, as the table below still shows b1 as busy.
  EXPECT_EQ(reply(claude, request("b1", {user_turn("fast")})),
            std::vector{error("Claude Code is already replying in this thread")});
  // Only idle children can be evicted and here there are none, so the table grows to seven instead
  // of refusing b6 or ending a running reply.
  ASSERT_TRUE(is_done(reply(claude, request("b6", {user_turn("fast")}))));
  Table expected{{"b6", false}};
  for (int i = 0; i < 6; ++i) expected.emplace("b" + std::to_string(i), true);
  EXPECT_EQ(claude_session_keys(claude.state()), expected);

  for (rt::CancelToken& token : tokens) token.cancel();
  // A cancelled reply ends without any further event, not even an error.
  for (auto& one : running) EXPECT_EQ(one->rest(), std::vector<StreamEvent>{});
  // The cancelled children stopped in the middle of an answer and cannot be continued, so only b6
  // stays.
  EXPECT_EQ(claude_session_keys(claude.state()), (Table{{"b6", false}}));
}

TEST_F(ClaudeCodeSessionsTest, TheSweeperEndsIdleChildrenAndEndsWithTheProvider) {
  ClaudeCodeLimits limits = testing::short_claude_limits();
  // Children idle for longer than this are ended by the sweeper, so the test need not wait long.
  limits.keep_alive = 100ms;
  auto claude = provider(limits);
  ASSERT_TRUE(is_done(reply(*claude, request("t1", {user_turn("hi")}))));
  const pid_t child = inputs().at(0).pid;
  // The name is counted, not tied to this provider, so the check asks for at least one thread.
  EXPECT_GE(testing::threads_named("claude-sweeper"), 1);
  // The key, the folder and the process may disappear at different moments, so each is waited for
  // separately.
  EXPECT_TRUE(eventually([&] { return claude_session_keys(claude->state()).empty(); }));
  EXPECT_TRUE(eventually([&] { return !fs::exists(scratch() / "t1"); }));
  EXPECT_TRUE(eventually([&] { return reaped_by_us(child); }));

  // Destroying the provider must also stop its thread, or the sweeper would outlive the sessions
  // it works on.
  claude.reset();
  EXPECT_TRUE(eventually([] { return testing::threads_named("claude-sweeper") == 0; }));
}

TEST_F(ClaudeCodeSessionsTest, StoppingEndsIdleChildrenAndRemovesTheirFolders) {
  ClaudeCodeProvider claude(setup());
  reply(claude, request("t1", {user_turn("hi")}));
  reply(claude, request("t2", {user_turn("hi")}));
  stop_claude_sessions(claude);
  EXPECT_TRUE(claude_session_keys(claude.state()).empty());
  // The folders must be gone when the call returns, while the processes may take a little longer
  // to be reaped.
  EXPECT_FALSE(fs::exists(scratch() / "t1"));
  EXPECT_FALSE(fs::exists(scratch() / "t2"));
  for (const auto& input : inputs()) EXPECT_TRUE(eventually([&] { return reaped_by_us(input.pid); }));
  // A later reply is not affected.
  EXPECT_TRUE(is_done(reply(claude, request("t1", {user_turn("hi")}))));
}

}  // namespace
}  // namespace ramifex::providers

/*
 * Plays whole replies of the Codex provider against a fake app-server and compares the events that
 * come out with the lines that went in. A test first writes a script saying what the fake plays
 * for each method, then gets a provider from the same fake, runs one or more replies to their end,
 * and finally looks at the events, the recorded calls and the folders under the fake's root. The
 * session key links these steps: it names the scratch folder, the kept thread and the busy state.
 * The script has to be in place before the reply that plays it.
 */
#include <gtest/gtest.h>

#include "core/model/cli_transcript.hpp"
#include "core/providers/codex_provider.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_codex_fixture.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::StreamEvent;
using engine::TurnRequest;
using nlohmann::json;
using testing::answer;
using testing::FakeCodex;
using testing::notify;
using testing::events::activity;
using testing::events::delta;
using testing::events::done;
using testing::events::error;
using testing::events::reset;

using Events = std::vector<StreamEvent>;

model::Turn user(std::string text) { return model::Turn{model::Turn::User{std::move(text)}}; }
model::Turn assistant(std::string text) { return model::Turn{model::Turn::Assistant{std::move(text)}}; }

// The fixed instructions "Be brief." come back as baseInstructions in the literal thread/start
// line that StreamsATurnAndKeepsItsThread expects, so the two must change together.
TurnRequest request(std::string key, std::vector<model::Turn> turns, std::string model = "gpt-5",
                    bool one_off = false) {
  return TurnRequest{std::move(key), std::move(model), "Be brief.", std::move(turns), one_off};
}

// Id and status are set last, so extra fields in the given turn, such as an error, survive, while
// an id or status passed in it would be overwritten. The thread matters only to a test with two
// threads.
json completed(const std::string& status, json turn = json::object(), const std::string& thread = "th1") {
  turn["id"] = "tu1";
  turn["status"] = status;
  return notify("turn/completed", {{"threadId", thread}, {"turn", turn}});
}

// GoogleTest builds a new fixture for each test, so calls and starts are counted from zero in
// every test, but they add up over the cases of a loop inside one test.
class CodexTurnTest : public ::testing::Test {
 protected:
  // Every thread is th1, every turn tu1 followed by these actions.
  void turn_plays(const std::vector<json>& actions) {
    // Only the answers to thread/start and turn/start are replaced here; the rest of the basic
    // script stays, so the handshake before them still works.
    json script = testing::codex_basics();
    script["on"]["thread/start"] = json::array({answer({{"thread", {{"id", "th1"}}}})});
    json turn = json::array({answer({{"turn", {{"id", "tu1"}}}})});
    // The answer carrying tu1 stays first in the list, so the notifications follow the reply that
    // tells the provider its turn's id.
    for (const json& action : actions) turn.push_back(action);
    script["on"]["turn/start"] = turn;
    fake_.script(script);
  }

  // Returns once the reply is over, so state such as has_kept_thread can be checked directly
  // afterwards. A test that must act during a reply holds a RunningReply itself.
  Events reply(CodexProvider& provider, TurnRequest turn_request) {
    testing::RunningReply running(provider, std::move(turn_request));
    return running.rest();
  }

  // Finds the params of the nth message with this method, counted from 0. The count goes down only
  // on a matching method, because && stops before nth-- otherwise: with nth 1, the first match
  // compares 1 with 0 and leaves 0, and the second match is returned.
  json received_params(const std::string& method, std::size_t nth = 0) const {
    for (const std::string& line : fake_.received()) {
      json message = json::parse(line);
      if (message.value("method", "") == method && nth-- == 0) return message["params"];
    }
    // Too few matching calls give a JSON null, which then fails the comparison in the test.
    return nullptr;
  }

  // Outlives the providers, which are locals or temporaries of the test bodies.
  FakeCodex fake_;
};

TEST_F(CodexTurnTest, StreamsATurnAndKeepsItsThread) {
  // Several of these must leave no trace: the empty delta, the one for tu9, the one for th9, the
  // reasoning item and the unknown method. The delta "lo" has no turnId and still counts, since
  // only a different turn id rules a notification out. The agent message that starts before any
  // text causes no reset.
  turn_plays({notify("item/started", {{"threadId", "th1"}, {"turnId", "tu1"}, {"item", {{"type", "agentMessage"}}}}),
              notify("item/agentMessage/delta", {{"threadId", "th1"}, {"turnId", "tu1"}, {"delta", "Hel"}}),
              notify("item/agentMessage/delta", {{"threadId", "th1"}, {"turnId", "tu1"}, {"delta", ""}}),
              notify("item/agentMessage/delta", {{"threadId", "th1"}, {"turnId", "tu9"}, {"delta", "other turn"}}),
              notify("item/agentMessage/delta", {{"threadId", "th9"}, {"delta", "other thread"}}),
              notify("item/started", {{"threadId", "th1"}, {"item", {{"type", "webSearch"}}}}),
              notify("item/started", {{"threadId", "th1"}, {"item", {{"type", "reasoning"}}}}),
              notify("item/agentMessage/delta", {{"threadId", "th1"}, {"delta", "lo"}}),
              notify("thread/tokenUsage/updated",
                     {{"threadId", "th1"}, {"tokenUsage", {{"last", {{"inputTokens", 1}, {"outputTokens", 2}}}}}}),
              notify("thread/tokenUsage/updated",
                     {{"threadId", "th1"}, {"tokenUsage", {{"last", {{"inputTokens", 5}, {"outputTokens", 7}}}}}}),
              notify("some/other", {{"threadId", "th1"}}),
              completed("completed", json::object(), "th1")});
  auto provider = fake_.provider();
  // Of the two usage notifications the later one replaces the earlier: 5 and 7 are expected, not
  // the sums 6 and 9.
  EXPECT_EQ(reply(*provider, request("t_1", {user("hi")})),
            (Events{delta("Hel"), activity("Searching the web…"), delta("lo"), done(model::TokenUsage{5, 7, {}})}));
  EXPECT_TRUE(provider->has_kept_thread("t_1"));
  EXPECT_FALSE(provider->busy("t_1"));
  EXPECT_TRUE(fs::is_directory(fake_.root() / "cache" / "cli-scratch" / "codex" / "t_1"));
  const auto received = fake_.received();
  // An exact count, so an extra request would fail here. The handshake takes the first two lines,
  // and the two requests checked below have the ids 2 and 3.
  ASSERT_EQ(received.size(), 4u);
  // Compared as text, which fixes the sorted keys and the compact form too. The folder is inserted
  // without JSON escaping, so this holds only for a root path without quotes or backslashes.
  EXPECT_EQ(received[2], R"({"id":2,"jsonrpc":"2.0","method":"thread/start","params":{"approvalPolicy":"never",)"
                         R"("baseInstructions":"Be brief.","cwd":")" +
                             (fake_.root() / "cache" / "cli-scratch" / "codex" / "t_1").string() +
                             R"(","ephemeral":true,"model":"gpt-5","sandbox":"read-only"}})");
  EXPECT_EQ(received[3],
            R"({"id":3,"jsonrpc":"2.0","method":"turn/start","params":{"input":[{"text":"hi","type":"text"}],"threadId":"th1"}})");
}

TEST_F(CodexTurnTest, FollowUpsContinueTheKeptThread) {
  // Here an agent message starts after the text "a" has been sent, so the provider sends a reset
  // and the answer begins anew.
  turn_plays({notify("item/agentMessage/delta", {{"threadId", "th1"}, {"delta", "a"}}),
              notify("item/started", {{"threadId", "th1"}, {"item", {{"type", "agentMessage"}}}}),
              notify("item/agentMessage/delta", {{"threadId", "th1"}, {"delta", "answer"}}),
              completed("completed")});
  auto provider = fake_.provider();
  EXPECT_EQ(reply(*provider, request("t_1", {user("first")})), (Events{delta("a"), reset(), delta("answer"), done()}));

  // The kept text is that of the last agent message only.
  EXPECT_EQ(reply(*provider, request("t_1", {user("first"), assistant("answer"), user("second")})),
            (Events{delta("a"), reset(), delta("answer"), done()}));
  // The history given in the second request agrees with what the thread already holds, so no
  // second thread is started and turn/start carries just the new text "second".
  EXPECT_EQ(fake_.calls("thread/start"), 1u);
  EXPECT_EQ(received_params("turn/start", 1),
            (json{{"input", {{{"text", "second"}, {"type", "text"}}}}, {"threadId", "th1"}}));

  // Another model: a new thread with the whole conversation.
  const std::vector<model::Turn> longer = {user("first"), assistant("answer"), user("second"), assistant("answer"),
                                           user("third")};
  // The events are of no interest here, only the requests that this reply causes. Index 1 below is
  // the second thread/start, index 2 the third turn/start.
  reply(*provider, request("t_1", longer, "o3"));
  EXPECT_EQ(fake_.calls("thread/start"), 2u);
  EXPECT_EQ(received_params("thread/start", 1)["model"], "o3");
  // The new thread knows nothing of the earlier turns, so they travel as one rendered text in its
  // first input.
  EXPECT_EQ(received_params("turn/start", 2)["input"][0]["text"], model::render_cli_prompt(longer));
}

TEST_F(CodexTurnTest, ANewAppServerStartsANewThread) {
  turn_plays({completed("completed")});
  auto provider = fake_.provider();
  reply(*provider, request("t_1", {user("first")}));
  codex_stop(*provider);
  // The first turn sent no text, so an empty assistant turn is the history that fits the kept
  // thread. That leaves the stopped app-server as the reason for the second thread/start.
  reply(*provider, request("t_1", {user("first"), assistant(""), user("second")}));
  EXPECT_EQ(fake_.starts().size(), 2u);
  EXPECT_EQ(fake_.calls("thread/start"), 2u);
}

TEST_F(CodexTurnTest, OneOffRepliesKeepNoThread) {
  turn_plays({completed("completed")});
  auto provider = fake_.provider();
  EXPECT_EQ(reply(*provider, request("title-t_1", {user("name it")}, "gpt-5", true)), Events{done()});
  // The same successful end keeps the thread of an ordinary request, so it is the one_off flag
  // that makes the difference.
  EXPECT_FALSE(provider->has_kept_thread("title-t_1"));
}

TEST_F(CodexTurnTest, UsageWithoutCountsIsZero) {
  // A negative count and an absent one are both read as 0: inputTokens is -3 and outputTokens is
  // missing. The turn still ends normally.
  turn_plays({notify("thread/tokenUsage/updated", {{"threadId", "th1"}, {"tokenUsage", {{"last", {{"inputTokens", -3}}}}}}),
              completed("completed")});
  EXPECT_EQ(reply(*fake_.provider(), request("t_1", {user("hi")})), Events{done(model::TokenUsage{0, 0, {}})});
}

TEST_F(CodexTurnTest, FailedTurns) {
  struct Case {
    const char* name;
    json actions;
    std::string expected;
  };
  // The message is looked for in order: the turn's own error, then the last error notification
  // with text, then a general sentence. In the case with "second", the blank notification after it
  // does not replace it and the turn's own " " is passed over, so "Codex: second" remains. The
  // prefix is left out when the message already names Codex.
  const Case cases[] = {
      {"its own message", json::array({completed("failed", {{"error", {{"message", "quota gone"}}}})}), "Codex: quota gone"},
      {"a JSON message", json::array({completed("failed", {{"error", {{"message", R"({"error":{"message":"inner"}})"}}}})}),
       "Codex: inner"},
      {"naming Codex already", json::array({completed("failed", {{"error", {{"message", "Codex is over capacity"}}}})}),
       "Codex is over capacity"},
      {"the last error notification",
       json::array({notify("error", {{"threadId", "th1"}, {"error", {{"message", "first"}}}}),
                    notify("error", {{"threadId", "th1"}, {"message", "second"}}),
                    notify("error", {{"threadId", "th1"}, {"message", "  "}}),
                    completed("failed", {{"error", {{"message", " "}}}})}),
       "Codex: second"},
      {"no message at all", json::array({completed("failed")}), "Codex reported an error"},
      {"no status", json::array({notify("turn/completed", {{"threadId", "th1"}, {"turn", {{"id", "tu1"}}}})}),
       "Codex reported an error"},
      {"interrupted by Codex itself", json::array({completed("interrupted")}), "Codex: The turn was interrupted."},
      {"the app-server exits", json::array({json{{"stderr", "panic: gone"}}, json{{"exit", 1}}}), "Codex exited: panic: gone"},
  };
  for (const Case& c : cases) {
    // Each case gets a new script and a new provider, so no app-server or thread of the case
    // before plays a part.
    turn_plays(c.actions.get<std::vector<json>>());
    auto provider = fake_.provider();
    EXPECT_EQ(reply(*provider, request("t_1", {user("hi")})), Events{error(c.expected)}) << c.name;
    // A failed turn must leave neither a thread to continue nor a key that still counts as busy,
    // or the next reply for t_1 would be affected.
    EXPECT_FALSE(provider->has_kept_thread("t_1")) << c.name;
    EXPECT_FALSE(provider->busy("t_1")) << c.name;
  }
}

TEST_F(CodexTurnTest, StartFailures) {
  // The "1 s" in this sentence comes from the limit passed to the provider below; changing one
  // means changing the other. The double spaces around the command belong to the text.
  const std::string start_limit_text =
      "Codex didn't respond within 1 s of starting. Try again; if it keeps happening, check that  codex app-server  "
      "runs in Terminal.";
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    std::string expected;
  };
  // Each edit spoils one answer of an otherwise working script. A refusal's message is shown as it
  // is, without the "Codex: " prefix that failed turns get. An id of the wrong type, here the
  // number 5, counts as no id.
  const Case cases[] = {
      {"initialize never answered", [](json& s) { s["on"].erase("initialize"); }, start_limit_text},
      {"initialize refused", [](json& s) { s["on"]["initialize"] = json::array({json{{"error", {{"message", "old client"}}}}}); },
       "old client"},
      {"thread/start refused",
       [](json& s) { s["on"]["thread/start"] = json::array({json{{"error", {{"message", "no such model"}}}}}); },
       "no such model"},
      {"thread/start without id", [](json& s) { s["on"]["thread/start"] = json::array({answer({{"thread", {{"id", 5}}}})}); },
       "Codex didn't start a thread"},
      {"turn/start without id", [](json& s) { s["on"]["turn/start"] = json::array({answer(json::object())}); },
       "Codex didn't start the turn"},
  };
  for (const Case& c : cases) {
    json script = testing::codex_basics();
    c.edit(script);
    fake_.script(script);
    // Only the start that is never answered waits out the shortened limit.
    auto provider = fake_.provider(c.expected == start_limit_text ? 1s : kCodexStartLimit);
    EXPECT_EQ(reply(*provider, request("t_1", {user("hi")})), Events{error(c.expected)}) << c.name;
    EXPECT_FALSE(provider->busy("t_1")) << c.name;
  }

  // A plain file where the session's folder should be makes creating that folder fail.
  testing::write_file(fake_.root() / "cache" / "cli-scratch" / "codex" / "t_file", "");
  const Events unwritable = reply(*fake_.provider(), request("t_file", {user("hi")}));
  ASSERT_EQ(unwritable.size(), 1u);
  const auto* failure = std::get_if<StreamEvent::Error>(&unwritable[0].value);
  ASSERT_NE(failure, nullptr);
  // Only the beginning is compared, as the reason after the colon is not fixed by this test.
  EXPECT_TRUE(failure->message.starts_with("Couldn't create " +
                                           (fake_.root() / "cache" / "cli-scratch" / "codex" / "t_file").string() + ": "))
      << failure->message;
}

TEST_F(CodexTurnTest, SessionKeys) {
  turn_plays({completed("completed")});
  auto provider = fake_.provider();
  // The key becomes a folder name, so one that is empty or holds a space, dot, slash or non-ASCII
  // letter is refused before it is used as a path. The key accepted below shows that letters of
  // both cases, digits, '_' and '-' are allowed.
  for (const std::string key : {"", "a b", "a.b", "a/b", "../x", "é"}) {
    EXPECT_EQ(reply(*provider, request(key, {user("hi")})), Events{error("Invalid session key \"" + key + "\"")}) << key;
  }
  EXPECT_EQ(reply(*provider, request("title-t_AZ09-x", {user("hi")}, "gpt-5", true)), Events{done()});
}

TEST_F(CodexTurnTest, OneReplyPerSessionKey) {
  // The first reply's turn goes on until the second has been refused.
  const fs::path second_refused = fake_.root() / "second-refused";
  turn_plays({json{{"awaitFile", second_refused.string()}}, completed("completed")});
  auto provider = fake_.provider();
  testing::RunningReply first(*provider, request("t_1", {user("hi")}));
  // Without this wait the second reply could claim the key first, and the wrong one of the two
  // would be refused.
  ASSERT_TRUE(testing::eventually([&] { return fake_.calls("turn/start") == 1; }));
  EXPECT_EQ(reply(*provider, request("t_1", {user("hi")})), Events{error("Codex is already replying in this thread")});
  // Creating the file lets the fake go on to turn/completed. The first reply then ends normally,
  // so the refusal did not disturb it.
  testing::write_file(second_refused, "");
  EXPECT_EQ(first.rest(), Events{done()});
}

TEST_F(CodexTurnTest, TwoFirstRepliesStartOneAppServer) {
  json script = testing::codex_basics();
  // Each turn/start ends both threads' turns, whichever reply asks first.
  script["on"]["turn/start"] = json::array({answer({{"turn", {{"id", "tu1"}}}}), completed("completed"),
                                            completed("completed", json::object(), "th2")});
  fake_.script(script);
  auto provider = fake_.provider();
  testing::RunningReply one(*provider, request("t_1", {user("hi")}));
  testing::RunningReply two(*provider, request("t_2", {user("hi")}));
  EXPECT_EQ(one.rest(), Events{done()});
  EXPECT_EQ(two.rest(), Events{done()});
  // Both replies need the app-server while none runs yet. One process and one initialize show that
  // they share a single start instead of each making its own.
  EXPECT_EQ(fake_.starts().size(), 1u);
  EXPECT_EQ(fake_.calls("initialize"), 1u);
}

TEST_F(CodexTurnTest, StopMidTurn) {
  json script = testing::codex_basics();
  // A list of lists gives successive calls their own actions: the first turn completes, the second
  // is only answered and stays open until the stop.
  script["on"]["turn/start"] = json::array({json::array({answer({{"turn", {{"id", "tu1"}}}}), completed("completed")}),
                                            json::array({answer({{"turn", {{"id", "tu2"}}}})})});
  fake_.script(script);
  auto provider = fake_.provider();
  EXPECT_EQ(reply(*provider, request("t_kept", {user("hi")})), Events{done()});
  const fs::path kept_folder = fake_.root() / "cache" / "cli-scratch" / "codex" / "t_kept";
  ASSERT_TRUE(fs::is_directory(kept_folder));

  testing::RunningReply running(*provider, request("t_2", {user("hi")}));
  ASSERT_TRUE(testing::eventually([&] { return fake_.calls("turn/start") == 2; }));
  // The fake has the request by now, but its answer may still be on the way; the pause lets the
  // turn most likely be under way when the stop comes.
  testing::pause_briefly();
  codex_stop(*provider);
  EXPECT_EQ(running.rest(), Events{error("Codex was stopped")});
  // Stopping also ends what finished replies left behind: t_kept was not replying, yet its thread
  // and folder go as well.
  EXPECT_FALSE(fs::exists(kept_folder));
  EXPECT_FALSE(provider->has_kept_thread("t_kept"));
  const pid_t pid = fake_.starts().at(0)["pid"];
  // The process ends in its own time, so this is polled. Being reaped means its exit status was
  // collected and no zombie remains.
  EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid); }));
}

TEST_F(CodexTurnTest, ReleasingTheProviderStopsItsAppServer) {
  turn_plays({completed("completed")});
  auto provider = fake_.provider();
  reply(*provider, request("t_1", {user("hi")}));
  const pid_t pid = fake_.starts().at(0)["pid"];
  provider.reset();
  EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid); }));
  // Unlike codex_stop in the test above, releasing the provider leaves the session's folder in
  // place.
  EXPECT_TRUE(fs::is_directory(fake_.root() / "cache" / "cli-scratch" / "codex" / "t_1"));
}

}  // namespace
}  // namespace ramifex::providers

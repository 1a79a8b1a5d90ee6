/*
 * Runs whole turns through the engine, from send_message to the moment the thread is free again,
 * with a provider that plays a script. The scripted events come out as calls on the sink and, at
 * the end, as a stored message, so the tests compare the order of those calls with the thread in
 * memory and on disk. Gates and cancel steps hold a reply at a known point, which lets a test
 * cancel, rename or close the canvas while the reply is running. The last tests cover how a
 * reply's token usage is added to the thread's total.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/engine/busy.hpp"
#include "core/engine/finish_turn.hpp"
#include "core/engine/identity.hpp"
#include "core/engine/send_message.hpp"
#include "core/engine/turn_prompt.hpp"
#include "core/engine/turn_task.hpp"
#include "core/providers/echo_provider.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::engine {
namespace {

using namespace std::chrono_literals;
using namespace ramifex::testing;

// The text of the thread's last message, its blocks joined as they were split.
std::string last_text(const model::Thread& thread) {
  std::string text;
  // Blocks are joined by a blank line: "A" and "B" give "A\n\nB". The thread must have at least
  // one message, since back() on an empty list is undefined.
  for (const model::Block& block : thread.messages.back().blocks) text += (text.empty() ? "" : "\n\n") + block.md;
  return text;
}

// Sends "Hello" and waits until the reply has settled (the busy mark is given back).
std::vector<SinkCall> send_and_settle(EngineFixture& fx, std::string_view thread_id = "t_talk00000000") {
  auto sent = send_message(*fx.engine, thread_id, "Hello", fx.sink);
  EXPECT_TRUE(sent.has_value()) << (sent ? "" : model::core_error_display(sent.error()));
  // An empty list of running threads is not yet the end: the closing "canvas_changed" comes after
  // the mark is gone. Hence the second wait, which counts the send's own call as the first of two.
  EXPECT_TRUE(eventually([&] { return running_threads(*fx.engine).empty(); }));
  EXPECT_TRUE(fx.sink->wait_for("canvas_changed", 2));
  return fx.sink->calls();
}

std::vector<std::string> ops_after_send(const std::vector<SinkCall>& calls) {
  std::vector<std::string> ops;
  // Starts at 1 to skip the "canvas_changed" of the send. The rest become "op text", or the bare
  // op when the text is empty.
  for (std::size_t i = 1; i < calls.size(); ++i) {
    ops.push_back(calls[i].text.empty() ? calls[i].op : calls[i].op + " " + calls[i].text);
  }
  return ops;
}

TEST(Turn, HowAReplyEndsDecidesWhatIsStoredAndSaid) {
  struct Case {
    const char* name;
    ProviderScript script;
    std::optional<std::string> stored;  // the reply stored as the last message
    std::vector<std::string> ops;       // sink calls after the send's canvas_changed; "turn_done" without id
  };
  // The first ending event decides and later ones are dropped, even a crash after done. Text since
  // the last reset is kept on done, error, cancel or crash: "a", "b", reset, "c" stores "c". Blank
  // text is never stored, and after done it turns into an error. A cancelled reply is reported as
  // done if it had text and otherwise gets no closing call but "canvas_changed".
  const std::vector<Case> cases = {
      {"done", {delta("Hi "), delta("there"), done()}, "Hi there",
       {"turn_delta Hi ", "turn_delta there", "turn_done", "canvas_changed"}},
      {"reset keeps only what follows", {delta("a"), delta("b"), reset(), delta("c"), done()}, "c",
       {"turn_delta a", "turn_delta b", "turn_reset", "turn_delta c", "turn_done", "canvas_changed"}},
      {"events after done are dropped", {delta("x"), done(), delta("late"), error("late")}, "x",
       {"turn_delta x", "turn_done", "canvas_changed"}},
      {"activity is relayed, not stored", {activity("Searching the web…"), delta("y"), done()}, "y",
       {"turn_activity Searching the web…", "turn_delta y", "turn_done", "canvas_changed"}},
      {"blank done", {delta("  \n"), done()}, std::nullopt,
       {"turn_delta   \n", "turn_error The model sent an empty reply.", "canvas_changed"}},
      {"error after text keeps the text", {delta("part"), error("Test: overloaded"), delta("more")}, "part",
       {"turn_delta part", "turn_error Test: overloaded", "canvas_changed"}},
      {"error without text", {error("Test: no")}, std::nullopt, {"turn_error Test: no", "canvas_changed"}},
      {"cancelled with text", {delta("half"), cancelled()}, "half",
       {"turn_delta half", "turn_done", "canvas_changed"}},
      {"cancelled without text", {cancelled()}, std::nullopt, {"canvas_changed"}},
      {"ended without finishing", {delta("z")}, "z",
       {"turn_delta z", "turn_error The reply ended unexpectedly.", "canvas_changed"}},
      {"crashed", {delta("boom"), throw_error("bad")}, "boom",
       {"turn_delta boom", "turn_error The model provider crashed.", "canvas_changed"}},
      {"crash after done", {delta("ok"), done(), throw_error("bad")}, "ok",
       {"turn_delta ok", "turn_done", "canvas_changed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fx(talk_canvas("test:m1"), std::make_shared<ScriptedProvider>(c.script));
    std::vector<SinkCall> calls = send_and_settle(fx);
    for (SinkCall& call : calls) {
      // The reply's end names its thread too, after the thread's busy mark is gone.
      if (call.op.starts_with("turn_")) {
        EXPECT_EQ(call.thread_id, "t_talk00000000") << call.op;
      }
      // The text of "turn_done" is the id of the stored message, which the table can't know in
      // advance, so it is cleared before the comparison.
      if (call.op == "turn_done") call.text.clear();
    }
    EXPECT_EQ(ops_after_send(calls), c.ops);
    const model::Thread t = fx.thread("t_talk00000000");
    if (c.stored) {
      ASSERT_EQ(t.messages.size(), 2u);
      EXPECT_EQ(t.messages[1].role, model::MessageRole::Assistant);
      EXPECT_EQ(last_text(t), *c.stored);
    } else {
      // Only the user's "Hello" is left, so a reply without usable text adds no empty assistant
      // message.
      EXPECT_EQ(t.messages.size(), 1u);
    }
  }
}

TEST(Turn, FinishingCallsComeUnderTheCanvasMutexAndNameTheStoredMessage) {
  EngineFixture fx(talk_canvas("test:m1"), std::make_shared<ScriptedProvider>(ProviderScript{delta("Hi"), done()}));
  const auto calls = send_and_settle(fx);
  for (const SinkCall& call : calls) {
    // Deltas are sent while the text is still streaming and don't hold the canvas mutex. The other
    // calls of this turn do, so a sink must not try to lock the canvas again inside them.
    const bool under_canvas = call.op != "turn_delta";
    EXPECT_EQ(call.canvas_locked, under_canvas) << call.op;
  }
  const model::Thread t = fx.thread("t_talk00000000");
  // "turn_done" is the last call but one, because "canvas_changed" closes the turn.
  EXPECT_EQ(calls[calls.size() - 2].text, t.messages[1].id);
  EXPECT_NE(read_file(fx.thread_file("t_talk00000000")).find("Hi"), std::string::npos) << "the reply is saved";
}

TEST(Turn, RequestCarriesTheContextAndTheSystemPrompt) {
  auto provider = std::make_shared<ScriptedProvider>(ProviderScript{done()});
  model::Canvas canvas = talk_canvas("test:m1");
  // An earlier exchange is put into the thread before the engine starts, so the request has to
  // carry it in order, ahead of the new message.
  canvas.threads.at("t_talk00000000").messages = {user_message("m_1", {block("b_1", "Earlier")}),
                                       assistant_message("m_2", {block("b_2", "Answer")})};
  EngineFixture fx(std::move(canvas), provider);
  send_and_settle(fx);
  const std::vector<TurnRequest> requests = provider->requests();
  ASSERT_EQ(requests.size(), 1u);
  const TurnRequest& request = requests[0];
  EXPECT_EQ(request.session_key, "t_talk00000000");
  // The thread's model is "test:m1"; the part before the colon selects the provider, which
  // receives only "m1".
  EXPECT_EQ(request.model, "m1");
  EXPECT_EQ(request.system, kReplySystemPrompt);
  EXPECT_FALSE(request.one_off);
  EXPECT_EQ(request.turns, (std::vector<model::Turn>{{model::Turn::User{"Earlier"}},
                                                     {model::Turn::Assistant{"Answer"}},
                                                     {model::Turn::User{"Hello"}}}));
}

TEST(Turn, DocumentsMissingFromTheCanvasAreNamedInTheRequest) {
  auto provider = std::make_shared<ScriptedProvider>(ProviderScript{done()});
  model::Canvas canvas = talk_canvas("test:m1");
  model::AttachmentMeta meta;
  meta.id = "a-0123456789abcdef";
  meta.name = "notes.txt";
  canvas.attachments = {meta};
  // The index knows the attachment but its files are never written to disk. The staged file
  // therefore becomes a context turn before the user's message, holding the placeholder instead of
  // the document's text.
  canvas.threads.at("t_talk00000000").notes.staged = {attached_file(meta.id, "notes.txt")};
  EngineFixture fx(std::move(canvas), provider);
  send_and_settle(fx);
  const std::vector<TurnRequest> requests = provider->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].turns,
            (std::vector<model::Turn>{
                {model::Turn::Context{"Document \"notes.txt\"", "[file \"notes.txt\" is missing from this canvas]",
                                      "a-0123456789abcdef"}},
                {model::Turn::User{"Hello"}}}));
}

TEST(Turn, EchoProviderAnswersWithTheMessage) {
  model::Canvas canvas = talk_canvas("test:m1");
  // A total is set beforehand so that the last check can tell an untouched usage from one that was
  // reset or increased.
  canvas.threads.at("t_talk00000000").usage = model::TokenUsage{1, 1, std::nullopt};
  EngineFixture fx(std::move(canvas), std::make_shared<providers::EchoProvider>());
  send_and_settle(fx);
  const model::Thread t = fx.thread("t_talk00000000");
  EXPECT_EQ(last_text(t), "echo: Hello");
  EXPECT_EQ(t.usage, (model::TokenUsage{1, 1, std::nullopt}));
}

// The send itself succeeds and the bad model shows up only as the turn's error. The request list
// stays empty because the name is resolved before any provider is asked.
TEST(Turn, UnresolvedModelFailsAtOnceWithoutAProvider) {
  auto provider = std::make_shared<ScriptedProvider>(ProviderScript{done()});
  model::Canvas canvas = talk_canvas("test:m1");
  canvas.threads.at("t_talk00000000").model = "nobody:m";
  EngineFixture fx(std::move(canvas), provider);
  const auto calls = send_and_settle(fx);
  EXPECT_EQ(ops_after_send(calls), (std::vector<std::string>{
                                        "turn_error Unknown provider \"nobody\" in model \"nobody:m\"",
                                        "canvas_changed"}));
  EXPECT_TRUE(provider->requests().empty());
}

TEST(Turn, CancelMidStreamStoresThePartialText) {
  auto provider = std::make_shared<ScriptedProvider>(ProviderScript{delta("partial"), await_cancel(), cancelled()});
  EngineFixture fx(talk_canvas("test:m1"), provider);
  ASSERT_TRUE(send_message(*fx.engine, "t_talk00000000", "Go", fx.sink));
  // Cancelling before the delta has arrived could end the reply without text, and then there would
  // be no "turn_done" to wait for.
  ASSERT_TRUE(fx.sink->wait_for("turn_delta"));
  cancel_turn(*fx.engine, "t_talk00000000");
  ASSERT_TRUE(fx.sink->wait_for("turn_done"));
  const model::Thread t = fx.thread("t_talk00000000");
  EXPECT_EQ(last_text(t), "partial");
  EXPECT_EQ(fx.sink->calls().back().op, "canvas_changed");
}

TEST(Turn, ProviderEndingSilentlyAfterACancelIsACancelledReply) {
  // The script just stops after the cancel, without a cancelled event. Without the cancel this
  // ending would be reported as "The reply ended unexpectedly."; here it counts as cancelled, so
  // only the two "canvas_changed" calls appear.
  EngineFixture fx(talk_canvas("test:m1"), std::make_shared<ScriptedProvider>(ProviderScript{await_cancel()}));
  ASSERT_TRUE(send_message(*fx.engine, "t_talk00000000", "Go", fx.sink));
  cancel_turn(*fx.engine, "t_talk00000000");
  ASSERT_TRUE(eventually([&] { return running_threads(*fx.engine).empty(); }));
  ASSERT_TRUE(fx.sink->wait_for("canvas_changed", 2));
  EXPECT_EQ(fx.sink->ops(), (std::vector<std::string>{"canvas_changed", "canvas_changed"}));
}

TEST(Turn, SecondMessageWhileReplyingIsRefused) {
  rt::Oneshot<> gate = rt::oneshot();
  // The gate keeps the first reply running, so the second send is sure to meet a busy thread.
  EngineFixture fx(talk_canvas("test:m1"), std::make_shared<ScriptedProvider>(ProviderScript{await_gate(gate.receiver), done()}));
  ASSERT_TRUE(send_message(*fx.engine, "t_talk00000000", "One", fx.sink));
  EXPECT_EQ(send_message(*fx.engine, "t_talk00000000", "Two", fx.sink).error(),
            model::CoreError::message("This thread is still replying."));
  // Lets the first reply end, so that the test doesn't leave with a provider still waiting at the
  // gate.
  gate.sender.send({});
  EXPECT_TRUE(eventually([&] { return running_threads(*fx.engine).empty(); }));
}

TEST(Turn, StopTimesOutOnAProviderThatIgnoresItsTokenAndTheLateReplyIsNotSaved) {
  // It ignores its token until the test lets it go on, after the stop has given up on it.
  rt::Oneshot<> gate = rt::oneshot();
  auto provider =
      std::make_shared<ScriptedProvider>(ProviderScript{delta("late words"), await_gate(gate.receiver), done()});
  EngineFixture fx(talk_canvas("test:m1"), provider);
  ASSERT_TRUE(send_message(*fx.engine, "t_talk00000000", "Go", fx.sink));
  ASSERT_TRUE(fx.sink->wait_for("turn_delta"));
  // Taken after the send has saved the user's message, so a later difference could come only from
  // the late reply.
  const std::string saved_before = read_file(fx.thread_file("t_talk00000000"));

  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  // The provider waits at the gate and not for its token, so the stop returns false once its 100
  // ms are over.
  EXPECT_FALSE(fx.engine->cancel_all_and_wait(100ms));
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("stop with a provider ignoring its token answered after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_GE(took, 100ms);
  EXPECT_EQ(provider->finished(), 0u) << "the wait ended at its limit, with the reply still running";
  // Both tokens are cancelled although the wait failed. This is how a reply that ends later can
  // tell that its canvas is closed.
  EXPECT_TRUE(fx.engine->closing.cancelled());
  EXPECT_TRUE(fx.engine->closed.cancelled());

  gate.sender.send({});
  // Even a reply that is thrown away gives its busy mark back. The capture of standard error stays
  // open until then, because the notice is written when the late reply ends.
  ASSERT_TRUE(eventually([&] { return running_threads(*fx.engine).empty(); }));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Ramifex: a reply for thread t_talk00000000 ended after its canvas closed; it was not saved."),
            std::string::npos)
      << err;
  EXPECT_EQ(read_file(fx.thread_file("t_talk00000000")), saved_before);
  // The late words are kept out of memory too, not just out of the file: the thread still has only
  // the message "Go".
  EXPECT_EQ(fx.thread("t_talk00000000").messages.size(), 1u);
}

TEST(Turn, RenameWaitingForTheReplyIsAppliedBeforeTurnDone) {
  rt::Oneshot<> gate = rt::oneshot();
  EngineFixture fx(talk_canvas("test:m1"), std::make_shared<ScriptedProvider>(ProviderScript{await_gate(gate.receiver), delta("x"), done()}));
  ASSERT_TRUE(send_message(*fx.engine, "t_talk00000000", "Go", fx.sink));
  // The reply is still at its gate, so the rename has to wait. The new name is nevertheless what
  // canvas_name returns from now on.
  defer_canvas_rename(*fx.engine, "Renamed");
  EXPECT_EQ(canvas_name(*fx.engine), "Renamed");
  gate.sender.send({});
  ASSERT_TRUE(fx.sink->wait_for("canvas_changed", 2));
  std::vector<std::string> ops;
  for (const SinkCall& call : fx.sink->calls()) {
    if (call.op != "turn_delta") ops.push_back(call.op);
  }
  // "rename_settled" comes before "turn_done", so whoever reacts to the end of the reply already
  // finds the canvas under its new name.
  EXPECT_EQ(ops, (std::vector<std::string>{"canvas_changed", "rename_settled", "turn_done", "canvas_changed"}));
  EXPECT_TRUE(std::filesystem::exists(fx.dir.path() / "Renamed.ramifex"));
}

TEST(Turn, RenameWaitsForTheLastOfTwoReplies) {
  rt::Oneshot<> first_gate = rt::oneshot();
  rt::Oneshot<> second_gate = rt::oneshot();
  model::Canvas canvas = talk_canvas("test:m1");
  add(canvas, thread("t_other0000000", "Other")).model = "test:m1";
  canvas.threads.at("t_other0000000").named_by_user = true;
  // One script for each reply, with a gate of its own, so the two replies can be ended one after
  // the other.
  EngineFixture fx(std::move(canvas), std::make_shared<ScriptedProvider>(std::vector<ProviderScript>{
                                          {await_gate(first_gate.receiver), delta("1"), done()},
                                          {await_gate(second_gate.receiver), delta("2"), done()}}));
  ASSERT_TRUE(send_message(*fx.engine, "t_talk00000000", "Go", fx.sink));
  ASSERT_TRUE(send_message(*fx.engine, "t_other0000000", "Go", fx.sink));
  defer_canvas_rename(*fx.engine, "Renamed");
  first_gate.sender.send({});
  ASSERT_TRUE(fx.sink->wait_for("turn_done", 1));
  // A rename settles before the "turn_done" of the reply that releases it. If the first reply had
  // released it, the call would already be there, so looking once with a wait of 0 ms is enough.
  EXPECT_FALSE(fx.sink->wait_for("rename_settled", 1, 0ms));
  second_gate.sender.send({});
  ASSERT_TRUE(fx.sink->wait_for("turn_done", 2));
  EXPECT_TRUE(fx.sink->wait_for("rename_settled", 1, 0ms));
}

// When the canvas is closing, the last reply doesn't apply the rename. It stays pending until the
// closer collects it with take_pending_rename.
TEST(Turn, ClosingCanvasLeavesTheRenameToTheCloser) {
  EngineFixture fx(talk_canvas("test:m1"), std::make_shared<ScriptedProvider>(ProviderScript{await_cancel(), cancelled()}));
  ASSERT_TRUE(send_message(*fx.engine, "t_talk00000000", "Go", fx.sink));
  defer_canvas_rename(*fx.engine, "Renamed");
  // This provider obeys its token, so the wait returns true as soon as the reply has ended; the
  // minute is only an upper limit.
  EXPECT_TRUE(fx.engine->cancel_all_and_wait(std::chrono::minutes(1)));
  EXPECT_FALSE(fx.sink->wait_for("rename_settled", 1, 0ms));
  EXPECT_EQ(take_pending_rename(*fx.engine), "Renamed");
  // Taking the pending name removes it, so canvas_name falls back to the old one: nothing has been
  // renamed yet.
  EXPECT_EQ(canvas_name(*fx.engine), "Canvas");
}

TEST(Usage, AddsUpWithTheCostRule) {
  struct Case {
    const char* name;
    std::optional<model::TokenUsage> total;
    model::TokenUsage reply;
    model::TokenUsage sum;
  };
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Tokens are added and stop at the largest value instead of wrapping: kMax - 1 plus 5 gives
  // kMax. A missing cost counts as nothing next to a known one and stays missing only if both are.
  // The costs 0.25 and 0.5 add up exactly in binary, so they can be compared with ==.
  const std::vector<Case> cases = {
      {"first reply", std::nullopt, {3, 2, 0.01}, {3, 2, 0.01}},
      {"first reply without cost", std::nullopt, {3, 2, std::nullopt}, {3, 2, std::nullopt}},
      {"cost only in the reply", model::TokenUsage{10, 5, std::nullopt}, {3, 2, 0.01}, {13, 7, 0.01}},
      {"cost only in the total", model::TokenUsage{13, 7, 0.01}, {1, 1, std::nullopt}, {14, 8, 0.01}},
      {"both costs", model::TokenUsage{1, 1, 0.25}, {1, 1, 0.5}, {2, 2, 0.75}},
      {"saturates", model::TokenUsage{kMax - 1, kMax, std::nullopt}, {5, 1, std::nullopt}, {kMax, kMax, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(add_usage(c.total, c.reply), c.sum) << c.name;
}

TEST(Usage, CountedOnlyForADoneReplyOfAProviderThatCountsUsage) {
  struct Case {
    const char* name;
    ProviderScript script;
    bool counts;
    std::optional<model::TokenUsage> usage;
  };
  // The thread starts with 10 and 5 tokens, so a counted reply of 3 and 2 gives 13 and 7. A blank
  // reply is counted as well, though its text is not stored. The total stays as it was when the
  // provider doesn't count usage or the done event carries none.
  const std::vector<Case> cases = {
      {"counted", {delta("x"), done(model::TokenUsage{3, 2, 0.01})}, true, model::TokenUsage{13, 7, 0.01}},
      {"blank reply still counts", {done(model::TokenUsage{3, 2, std::nullopt})}, true, model::TokenUsage{13, 7, std::nullopt}},
      {"provider that does not count", {delta("x"), done(model::TokenUsage{3, 2, 0.01})}, false, model::TokenUsage{10, 5, std::nullopt}},
      {"done without usage", {delta("x"), done()}, true, model::TokenUsage{10, 5, std::nullopt}},
  };
  for (const Case& c : cases) {
    model::Canvas canvas = talk_canvas("test:m1");
    canvas.threads.at("t_talk00000000").usage = model::TokenUsage{10, 5, std::nullopt};
    // The second argument says whether the provider counts usage; when it is false, the numbers in
    // its done event are ignored.
    EngineFixture fx(std::move(canvas), std::make_shared<ScriptedProvider>(c.script, c.counts));
    send_and_settle(fx);
    EXPECT_EQ(fx.thread("t_talk00000000").usage, c.usage) << c.name;
  }
}

}  // namespace
}  // namespace ramifex::engine

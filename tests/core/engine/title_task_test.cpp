/*
 * Follows the background task that asks a model for a thread's title and description after its
 * first answer. The first tests go through `send_message`: the provider plays one script for the
 * reply and the next for the title, and the sink tells when each step is over. The later ones call
 * `title_task` directly through `run_title`, which returns what was written to standard error.
 * Together they show that a failed title leaves the thread as it was and that closing the canvas
 * or an edit by the user wins over a late title.
 */
#include "core/engine/title_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/engine/busy.hpp"
#include "core/engine/identity.hpp"
#include "core/engine/send_message.hpp"
#include "core/engine/titles.hpp"
#include "core/rt/task.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::engine {
namespace {

using namespace std::chrono_literals;
using namespace ramifex::testing;

constexpr std::string_view kRoot = "t_root00000000";
constexpr std::string_view kBranch = "t_branch000000";

const ProviderScript kReply = {delta("An answer"), done()};

// The root has a question but no answer, so the next reply is its first and sets off a title. The
// branch hangs on the root's block b_1 and starts without messages.
model::Canvas titled_canvas() {
  model::Canvas canvas;
  model::Thread& root = add(canvas, thread(std::string(kRoot), "Untitled"));
  root.model = "test:big";
  root.messages = {user_message("m_1", {block("b_1", "Question")})};
  model::Thread& branch = add(canvas, thread(std::string(kBranch), "Branch name", model::Anchor{std::string(kRoot), "b_1"}));
  branch.model = "test:big";
  return canvas;
}

// Sends to the thread and waits for the title task's own "canvas_changed" (the third call).
void send_and_wait_for_title(EngineFixture& fx, std::string_view thread_id) {
  ASSERT_TRUE(send_message(*fx.engine, thread_id, "Tell me", fx.sink));
  // Two such events belong to the message and its reply, so waiting for fewer would let the checks
  // run before the title is stored.
  ASSERT_TRUE(fx.sink->wait_for("canvas_changed", 3));
}

TEST(TitleTask, NamesARootThreadAndDescribesIt) {
  // The reset throws away "Title: **Garden** " and the activity event adds no text. What is left
  // joins up to "TITLE: Garden plans", a blank line and "Description: Planning a small garden.",
  // from which the labels are then removed.
  auto provider = std::make_shared<ScriptedProvider>(
      std::vector<ProviderScript>{kReply, {delta("Title: **Garden** "), reset(), delta("TITLE: Garden plans\n\nDescription: "),
                                   activity("thinking"), delta("Planning a small garden."), done()}});
  EngineFixture fx(titled_canvas(), provider);
  send_and_wait_for_title(fx, kRoot);
  const model::Thread t = fx.thread(kRoot);
  EXPECT_EQ(t.name, "Garden plans");
  EXPECT_EQ(t.description, "Planning a small garden.");
  // The title's event is sent while the canvas lock is held, as the sink noted at the time of the
  // call.
  EXPECT_TRUE(fx.sink->calls().back().canvas_locked);
  const auto requests = provider->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].session_key, "title-" + std::string(kRoot));
  EXPECT_EQ(requests[1].model, "big");
  EXPECT_TRUE(requests[1].one_off);
  // The request quotes the thread's first user message, "Question", and not the "Tell me" that was
  // just sent.
  EXPECT_EQ(requests[1].turns, (std::vector<model::Turn>{{model::Turn::User{"Question\n\n---\n\nAn answer"}}}));
  EXPECT_NE(read_file(fx.thread_file(kRoot)).find("Garden plans"), std::string::npos);
}

TEST(TitleTask, ABranchGetsOnlyTheDescription) {
  // The title line "Pricing" is needed for the reply to be usable, even though a branch keeps its
  // own name.
  auto provider = std::make_shared<ScriptedProvider>(std::vector<ProviderScript>{kReply, {delta("Pricing\nAbout prices."), done()}});
  EngineFixture fx(titled_canvas(), provider);
  send_and_wait_for_title(fx, kBranch);
  const model::Thread t = fx.thread(kBranch);
  EXPECT_EQ(t.name, "Branch name");
  EXPECT_EQ(t.description, "About prices.");
}

TEST(TitleTask, TheTitleModelIsUsedWhenItResolves) {
  auto big = std::make_shared<ScriptedProvider>(kReply);
  auto small = std::make_shared<ScriptedProvider>(ProviderScript{delta("Short\nA description."), done()});
  EngineFixture fx(titled_canvas(), big);
  // The second provider is registered after the engine was built. The write lock is a temporary
  // and ends with this statement.
  fx.engine->registry->write()->providers.emplace("small", small);
  set_title_model(*fx.engine, "small:tiny");
  send_and_wait_for_title(fx, kRoot);
  ASSERT_EQ(small->requests().size(), 1u);
  EXPECT_EQ(small->requests()[0].model, "tiny");
  EXPECT_EQ(fx.thread(kRoot).name, "Short");
}

TEST(TitleTask, AnUnresolvedTitleModelFallsBackToTheThreadsModel) {
  auto provider = std::make_shared<ScriptedProvider>(std::vector<ProviderScript>{kReply, {delta("T\nD"), done()}});
  EngineFixture fx(titled_canvas(), provider);
  set_title_model(*fx.engine, "gone:model");
  send_and_wait_for_title(fx, kRoot);
  const auto requests = provider->requests();
  // Both requests reach the same provider: one for the reply, and one for the title after
  // "gone:model" failed to resolve.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].model, "big");
}

TEST(TitleTask, NoTitleForANamedThreadALaterAnswerOrACancelledReply) {
  struct Case {
    const char* name;
    bool named_by_user;
    bool answered_before;
    ProviderScript reply;
  };
  const std::vector<Case> cases = {
      {"named by the user", true, false, kReply},
      {"second answer", false, true, kReply},
      {"cancelled reply", false, false, {delta("part"), cancelled()}},
      {"failed reply", false, false, {delta("part"), error("Test: no")}},
  };
  for (const Case& c : cases) {
    model::Canvas canvas = titled_canvas();
    model::Thread& root = canvas.threads.at(std::string(kRoot));
    root.named_by_user = c.named_by_user;
    // With an earlier answer in place, the scripted reply becomes the second one, which no longer
    // calls for a title.
    if (c.answered_before) root.messages.push_back(assistant_message("m_2", {block("b_2", "Earlier")}));
    // The title script is supplied although it should stay unused, so that a title started by
    // mistake would have something to play and would show up as a second request.
    auto provider = std::make_shared<ScriptedProvider>(std::vector<ProviderScript>{c.reply, {delta("T\nD"), done()}});
    EngineFixture fx(std::move(canvas), provider);
    ASSERT_TRUE(send_message(*fx.engine, kRoot, "Tell me", fx.sink));
    ASSERT_TRUE(fx.sink->wait_for("canvas_changed", 2));
    // Nothing signals that a title was not started, so the test gives a wrongly started one a
    // moment to reach the provider.
    pause_briefly();
    EXPECT_EQ(provider->requests().size(), 1u) << c.name;
  }
}

// Runs a title task directly on the first thread of a canvas and returns what it printed.
std::string run_title(EngineFixture& fx, std::shared_ptr<Provider> provider,
                      std::chrono::milliseconds limit = kTitleTimeLimit,
                      const std::function<void()>& before = [] {}) {
  model::Thread t = fx.thread(kRoot);
  // The answer is added to a local copy only. The request is built from it, while the thread in
  // the canvas keeps just its question.
  t.messages.push_back(assistant_message("m_2", {block("b_2", "Answer")}));
  // Runs after the copy is taken and before the task starts, so a test can change the canvas
  // without affecting the request.
  before();
  ::testing::internal::CaptureStderr();
  // Called on the test's own thread, so its output and effects are complete when it returns and
  // nothing has to be awaited.
  title_task(std::string(kRoot), build_title_request(t, "m"), fx.engine->canvas, fx.engine->closing, fx.sink,
             std::move(provider), limit);
  return ::testing::internal::GetCapturedStderr();
}

TEST(TitleTask, FailuresGoToStandardErrorOnly) {
  const std::string id(kRoot);
  struct Case {
    const char* name;
    ProviderScript script;
    std::string line;
  };
  // A stream that stops without a finishing event is a failure even though "T\nD" would make a
  // valid title. A cancelled event does count as an ending, so the same text is then used.
  const std::vector<Case> cases = {
      {"provider error", {error("Test: quota")}, "Couldn't title thread " + id + ": Test: quota\n"},
      {"no finishing event", {delta("T\nD")}, "Couldn't title thread " + id + ": the title ended unexpectedly\n"},
      {"one line", {delta("Only a title"), done()}, "Couldn't title thread " + id + ": unusable reply\n"},
      {"cancelled counts as the end", {delta("T\nD"), cancelled()}, ""},
  };
  for (const Case& c : cases) {
    EngineFixture fx(titled_canvas());
    EXPECT_EQ(run_title(fx, std::make_shared<ScriptedProvider>(c.script)), c.line) << c.name;
    // An empty line means that the title was stored, which sends one event; a failure sends none.
    EXPECT_EQ(fx.sink->calls().size(), c.line.empty() ? 1u : 0u) << c.name;
  }
}

TEST(TitleTask, AProviderBlockedOnAFullChannelDoesNotHangTheTask) {
  EngineFixture fx(titled_canvas());
  // It never finishes and never looks at its token; the task stops reading at its limit.
  auto provider = std::make_shared<ScriptedProvider>(ProviderScript{flood(1'000'000)});
  const auto start = std::chrono::steady_clock::now();
  // The flood sends far more events than the channel holds, so the provider is stuck in a send
  // when the 200 ms are over.
  EXPECT_EQ(run_title(fx, provider, 200ms), "Couldn't title thread " + std::string(kRoot) + ": the title timed out\n");
  // Deliberately wide: it tells a hang from a slow machine and doesn't measure the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // The provider has returned as well, so its blocked send ended once the task stopped reading.
  EXPECT_EQ(provider->finished(), 1u);
}

TEST(TitleTask, ClosingStopsAWaitingTaskAndAFinishedOneFromWriting) {
  {
    EngineFixture fx(titled_canvas());
    rt::Oneshot<> gate = rt::oneshot();
    auto provider = std::make_shared<ScriptedProvider>(ProviderScript{await_gate(gate.receiver), delta("T\nD"), done()});
    // The gate opens only after the engine has been closed, so the provider's text comes too late
    // to be used, but the provider can still run to its end.
    auto closer = rt::spawn("close", [&] {
      (void)fx.engine->cancel_all_and_wait(1s);
      gate.sender.send({});
    });
    EXPECT_EQ(run_title(fx, provider), "Couldn't title thread " + std::string(kRoot) + ": the canvas was closed\n");
    (void)closer.join();
  }
  {
    EngineFixture fx(titled_canvas());
    // Closed before the task starts: here the reply arrives complete and is still not written.
    fx.engine->closing.cancel();
    auto provider = std::make_shared<ScriptedProvider>(ProviderScript{delta("T\nD"), done()});
    EXPECT_EQ(run_title(fx, provider), "Couldn't title thread " + std::string(kRoot) + ": the canvas was closed\n");
    EXPECT_EQ(fx.thread(kRoot).description, "");
  }
}

TEST(TitleTask, WritesNothingOverTheUsersOwnWords) {
  EngineFixture fx(titled_canvas());
  rt::Oneshot<> gate = rt::oneshot();
  auto provider = std::make_shared<ScriptedProvider>(ProviderScript{await_gate(gate.receiver), delta("T\nD"), done()});
  auto user = rt::spawn("user", [&] {
    // The description is set before the gate opens, so the edit surely comes before the title. The
    // task then drops the whole title, name included, without an error line or an event.
    fx.engine->canvas->lock()->threads.at(std::string(kRoot)).description = "Mine";
    gate.sender.send({});
  });
  EXPECT_EQ(run_title(fx, provider), "");
  (void)user.join();
  EXPECT_EQ(fx.thread(kRoot).description, "Mine");
  EXPECT_EQ(fx.thread(kRoot).name, "Untitled");
  EXPECT_TRUE(fx.sink->calls().empty());
}

TEST(TitleTask, ThreadGoneMeanwhile) {
  EngineFixture fx(titled_canvas());
  const std::string id(kRoot);
  EXPECT_EQ(run_title(fx, std::make_shared<ScriptedProvider>(ProviderScript{delta("T\nD"), done()}), kTitleTimeLimit,
                      [&] { fx.engine->canvas->lock()->threads.erase(id); }),
            "Couldn't save the title of thread " + id + ": No such thread: " + id + "\n");
}

}  // namespace
}  // namespace ramifex::engine

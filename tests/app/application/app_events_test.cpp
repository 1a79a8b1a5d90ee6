/*
 * Checks what AppEvents and the functions around it send to the page, by reading the fake shell's
 * log of emitted events and titles. The sink is tied to one engine, and the tests set that engine
 * against the application's open-canvas slot: the same canvas, none, or another one. Later tests
 * cover the provider events and the order of events across threads, where a wait or a join must
 * come before the log is read.
 */
#include "app/app_events.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/page_events.hpp"
#include "core/engine/identity.hpp"
#include "core/store/view_state.hpp"
#include "tests/app/application/app_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::app {
namespace {

using testing::AppFixture;
using testing::EngineFixture;
using testing::ShellEntry;

// The whole log is compared at once, so an additional event or a changed order fails as well as a
// wrong payload.
TEST(AppEvents, EachOperationSendsItsEventWithItsExactPayload) {
  AppFixture app;
  EngineFixture canvas(model::Canvas{});
  app.open(canvas);
  AppEvents sink(app.shell, canvas.engine);
  sink.turn_delta("t-1", "Hello \"you\"\n");
  sink.turn_reset("t-1");
  sink.turn_activity("t-1", "Searching the web…");
  sink.turn_done("t-1", "m-2");
  // 0xff is not valid UTF-8. The payload carries the replacement character U+FFFD in its place,
  // the bytes ef bf bd, so the JSON stays valid.
  sink.turn_error("t-1", "Bad \xff byte");
  sink.notice("A notice.");
  sink.focus_thread("t-3");
  // A failed rename leaves two entries in the log: the message for the page, and the window title
  // set to the name the canvas still has.
  sink.rename_settled({engine::RenameOutcome::Failed{"Couldn't rename."}});
  EXPECT_EQ(app.shell->log(), (std::vector<ShellEntry>{
                                  {"emit", "turn:delta", R"({"threadId":"t-1","text":"Hello \"you\"\n"})"},
                                  {"emit", "turn:reset", R"({"threadId":"t-1"})"},
                                  {"emit", "turn:activity", R"({"threadId":"t-1","status":"Searching the web…"})"},
                                  {"emit", "turn:done", R"({"threadId":"t-1","messageId":"m-2"})"},
                                  {"emit", "turn:error", "{\"threadId\":\"t-1\",\"message\":\"Bad \xef\xbf\xbd byte\"}"},
                                  {"emit", "canvas:notice", R"("A notice.")"},
                                  {"emit", "canvas:focus-thread", R"({"threadId":"t-3"})"},
                                  {"emit", "canvas:rename-failed", R"("Couldn't rename.")"},
                                  {"title", "", "Canvas"},
                              }));

  {
    // canvas_changed is given the locked canvas, so the lock is held for the call and released at
    // the end of this block.
    auto locked = canvas.engine->canvas->lock();
    sink.canvas_changed(*locked);
  }
  auto changed = app.shell->emitted(events::kCanvasChanged);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_TRUE(changed[0].text.starts_with(R"({"name":"Canvas","data":{)")) << changed[0].text;
  // The first change that is sent carries revision 1, as the counter starts at 0.
  EXPECT_NE(changed[0].text.find(R"("revision":1,)"), std::string::npos) << changed[0].text;
}

TEST(AppEvents, TheOtherPayloadsAreBareStringsOrArrays) {
  EXPECT_EQ(events::string_payload("/a/Plan.ramifex"), R"("/a/Plan.ramifex")");
  EXPECT_EQ(events::providers_payload({}), "[]");
  EXPECT_EQ(events::string_object({{"provider", "codex"}, {"url", "https://x/y?a=1"}}),
            R"({"provider":"codex","url":"https://x/y?a=1"})");
  const providers::ProviderStatus status =
      providers::new_provider_status("openai", providers::ProviderState::NoKey, "Add an API key to use OpenAI API.", {});
  EXPECT_EQ(events::providers_payload(std::vector{status}),
            R"([{"id":"openai","label":"OpenAI API","kind":"apiKey","state":"noKey",)"
            R"("detail":"Add an API key to use OpenAI API.","models":[]}])");
}

TEST(AppEvents, ASinkOfACanvasNoLongerOpenSendsNothingAndCountsNoRevision) {
  AppFixture app;
  EngineFixture old_canvas(model::Canvas{});
  EngineFixture new_canvas(model::Canvas{});
  AppEvents sink(app.shell, old_canvas.engine);
  // The first pass runs with no canvas open, the second with another canvas in the slot. The old
  // sink must stay silent in both.
  for (bool reopened : {false, true}) {
    if (reopened) app.open(new_canvas);
    sink.turn_delta("t", "x");
    sink.turn_reset("t");
    sink.turn_activity("t", "x");
    sink.turn_done("t", "m");
    sink.turn_error("t", "e");
    sink.notice("n");
    sink.focus_thread("t");
    // The temporary lock lives to the end of the full expression, so the canvas stays locked
    // during the call.
    sink.canvas_changed(*old_canvas.engine->canvas->lock());
  }
  EXPECT_TRUE(app.shell->log().empty());
  // Two calls of canvas_changed were dropped, and neither used up a revision number.
  EXPECT_EQ(old_canvas.engine->revision_counter, 0u);
  EXPECT_FALSE(is_current_canvas(*app.shell, *old_canvas.engine));
  EXPECT_TRUE(is_current_canvas(*app.shell, *new_canvas.engine));
}

// The canvas is never put into the slot, which would silence the sink's other events. The outcome
// of a rename still counts: the saved view must follow the folder, and the title is set.
TEST(AppEvents, TheOutcomeOfARenameIsActedOnAfterTheCanvasClosed) {
  AppFixture app;
  EngineFixture canvas(model::Canvas{});
  AppEvents sink(app.shell, canvas.engine);
  const auto moved_to = canvas.dir / "Moved.ramifex";
  store::ViewStateFile views;
  views.viewports[store::viewport_key(canvas.folder)] = {1, 2, 3};
  ASSERT_TRUE(store::save_view_state(app.data.path(), views));
  // The folder is moved by hand, because rename_settled is told of a move that has already
  // happened.
  std::filesystem::rename(canvas.folder, moved_to);

  sink.rename_settled({engine::RenameOutcome::Moved{canvas.folder, moved_to}});
  auto saved = store::load_view_state(app.data.path()).viewports;
  // One entry under the new key means the viewport was moved, not copied.
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved.contains(store::viewport_key(moved_to)));
  EXPECT_EQ(app.shell->last_title(), "Canvas");
}

TEST(AppEvents, ProvidersChangedReloadsTheOpenCanvasFirstAndIsSentWithoutOne) {
  AppFixture app;
  // With the slot empty there is no engine to reload, so no registry is built, but the page still
  // gets its event.
  emit_providers_changed(*app.shell, *app.state, {});
  EXPECT_EQ(app.shell->log(), (std::vector<ShellEntry>{{"emit", "providers:changed", "[]"}}));
  EXPECT_EQ(app.hub->registries_built(), 0);

  EngineFixture canvas(model::Canvas{});
  app.open(canvas);
  // A null provider is enough, as the test looks up its key and never calls it.
  app.hub->providers.emplace("echo", nullptr);
  app.hub->models = {"echo:echo"};
  app.hub->default_title = "echo:echo";
  emit_providers_changed(*app.shell, *app.state, {});
  EXPECT_EQ(app.hub->registries_built(), 1);
  EXPECT_TRUE(canvas.engine->registry->read()->providers.contains("echo"));
  EXPECT_EQ(*canvas.engine->title_model->lock(), "echo:echo");
}

TEST(AppEvents, TheCheckedSignalRisesOnlyAfterTheFirstProvidersChanged) {
  AppFixture app;
  app.hub->statuses = {providers::new_provider_status("codex", providers::ProviderState::SignedOut, "Sign in.", {})};
  // Holds the provider refresh back, so the state before the first event can be observed.
  app.hub->hold_refresh();
  auto [sender, receiver] = rt::make_watch(false);
  // The sender is moved into the thread, which needs a mutable lambda. The jthread joins when the
  // test ends, before the fixture it refers to is destroyed.
  std::jthread check([&, sender = std::move(sender)]() mutable {
    startup_provider_check(*app.shell, *app.hub, std::move(sender));
  });
  testing::pause_briefly();
  EXPECT_FALSE(receiver.get());
  EXPECT_TRUE(app.shell->log().empty());
  app.hub->release_refresh();
  EXPECT_TRUE(receiver.wait_for([](bool checked) { return checked; }));
  // Checked at once, without polling: when the signal is seen as true, the event must already be
  // in the log.
  ASSERT_EQ(app.shell->emitted(events::kProvidersChanged).size(), 1u);
}

TEST(AppEvents, AWaitOnTheSignalEndsWhenItsSenderIsGone) {
  auto [sender, receiver] = rt::make_watch(false);
  // The sender is destroyed without a value being sent. The wait must then return false instead of
  // blocking for good.
  std::jthread drop([sender = std::move(sender)]() mutable { auto gone = std::move(sender); });
  EXPECT_FALSE(receiver.wait_for([](bool checked) { return checked; }));
}

// An event of a canvas that was replaced never follows the answer of the command that opened
// the new one: the page would keep a stale view.
TEST(AppEvents, NoEventOfAReplacedCanvasFollowsTheNewCanvasAnswer) {
  AppFixture app;
  EngineFixture a(model::Canvas{});
  EngineFixture b(model::Canvas{});
  // The fault would depend on how two threads interleave, so the race is run many times.
  constexpr int kRounds = 1000;
  for (int round = 0; round < kRounds; ++round) {
    // A new shell and state per round keep the log free of events from earlier rounds.
    auto shell = std::make_shared<testing::FakeShell>();
    auto state = shell->state().manage(std::make_shared<AppState>(app.data.path(), app.hub, rt::make_watch(false).second));
    state->open_canvas.replace(a.engine);
    AppEvents sink(shell, a.engine);
    // Holds the emitter until the main thread is about to replace the canvas, so the two overlap.
    std::atomic<bool> go{false};
    std::jthread emitter([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 5; ++i) {
        sink.turn_delta("t", "a");
        sink.canvas_changed(*a.engine->canvas->lock());
      }
    });
    go = true;
    // Once replace returns, no event of the old canvas may still reach the shell. The answer is
    // emitted right after it to mark that point in the log.
    state->open_canvas.replace(b.engine);
    shell->emit("answer", "b");
    // The log is read after the emitter has finished, so a late event could not be missed.
    emitter.join();
    auto log = shell->log();
    auto answer = std::find_if(log.begin(), log.end(), [](const ShellEntry& e) { return e.name == "answer"; });
    ASSERT_NE(answer, log.end());
    // The answer must be the last entry. The message reads the entry after it, which exists when
    // this check fails.
    ASSERT_EQ(answer + 1, log.end()) << "round " << round << ": " << (answer + 1)->name;
  }
}

}  // namespace
}  // namespace ramifex::app

/*
 * Runs quits and restarts through the real on_exit_requested and on_exit, over a fake shell that
 * plays the event loop. A test opens a canvas with a scripted reply, requests an exit and lets the
 * shell run until it exits. The script decides how the reply takes cancellation, which determines
 * whether a waiting rename is applied or dropped. The exit code, the log of requests and the hub's
 * stop calls show which way the quit went.
 */
#include "app/quit.hpp"

#include <gtest/gtest.h>

#include "app/app_events.hpp"
#include "core/engine/busy.hpp"
#include "core/engine/identity.hpp"
#include "core/engine/send_message.hpp"
#include "core/store/view_state.hpp"
#include "tests/app/application/app_fixture.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::app {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;
using testing::EngineFixture;
using testing::ScriptedProvider;
using testing::ShellEntry;

// An application whose exit requests go through the real decisions, with one canvas open.
class QuitTest : public ::testing::Test {
 protected:
  // Must run before the first exit request, as it connects the fake shell to the functions under
  // test. Returning true from the first callback holds the exit back.
  void SetUp() override {
    app.shell->on_exit_requested = [this](std::optional<std::int32_t> code) {
      std::shared_ptr<AppHandle> handle = app.shell;
      return on_exit_requested(handle, code) == ExitDecision::Prevent;
    };
    app.shell->on_exit = [this] { on_exit(*app.shell); };
  }

  // Opens a canvas whose replies play `script`, and starts one.
  EngineFixture& open_replying(testing::ProviderScript script) {
    canvas = std::make_unique<EngineFixture>(testing::talk_canvas("test:m"), std::make_shared<ScriptedProvider>(std::move(script)));
    app.open(*canvas);
    EXPECT_TRUE(engine::send_message(*canvas->engine, testing::kTalkThread, "Hi", std::make_shared<AppEvents>(app.shell, canvas->engine)));
    // Waits for the reply to be running; a quit before that would find nothing to hold it back.
    EXPECT_TRUE(testing::eventually([&] { return !engine::running_threads(*canvas->engine).empty(); }));
    return *canvas;
  }

  // The codes of the exit requests in order: "none" for one without a code, otherwise the number.
  std::vector<std::string> exit_requests() const {
    std::vector<std::string> codes;
    for (const auto& entry : app.shell->log()) {
      if (entry.kind == "exit-request") codes.push_back(entry.text);
    }
    return codes;
  }

  AppFixture app;
  // Null until open_replying is called.
  std::unique_ptr<EngineFixture> canvas;
};

TEST_F(QuitTest, WithNothingRunningTheExitIsNotHeldBackAndStillStopsSignInsAndAgents) {
  app.shell->request_exit(std::nullopt);
  ASSERT_TRUE(app.shell->run_until_exit(5s));
  EXPECT_EQ(app.shell->exit_code(), 0);
  EXPECT_EQ(exit_requests(), std::vector<std::string>{"none"});
  // One stop makes these two calls, a count that the restart test builds on.
  EXPECT_EQ(app.hub->stop_calls(), (std::vector<std::string>{"cancel_sign_ins_and_wait 1000", "hub_shutdown"}));
}

TEST_F(QuitTest, AQuitWhileAReplyRunsIsHeldBackOnceThenTheWaitingRenameIsApplied) {
  // After its first text the reply waits for cancellation, so it cannot finish before the quit
  // stops it.
  EngineFixture& fx = open_replying({testing::delta("part"), testing::await_cancel()});
  store::ViewStateFile views;
  views.viewports[store::viewport_key(fx.folder)] = {1, 2, 3};
  ASSERT_TRUE(store::save_view_state(app.data.path(), views));
  // The rename has to wait while a reply runs. The quit applies it after stopping the reply.
  engine::defer_canvas_rename(*fx.engine, "Renamed");

  app.shell->request_exit(std::nullopt);
  ASSERT_TRUE(app.shell->run_until_exit(10s));
  EXPECT_EQ(app.shell->exit_code(), 0);
  // The first request is the user's and is held back. The second comes from the quit task with
  // code 0 when its work is done, and goes through.
  EXPECT_EQ(exit_requests(), (std::vector<std::string>{"none", "0"}));
  const auto renamed = fx.dir / "Renamed.ramifex";
  EXPECT_TRUE(std::filesystem::is_directory(renamed));
  // The saved viewport must follow the folder to its new name, or the view would be lost at the
  // next start.
  EXPECT_TRUE(store::load_view_state(app.data.path()).viewports.contains(store::viewport_key(renamed)));
  EXPECT_EQ(app.shell->last_title(), "Renamed");
  EXPECT_TRUE(app.state->quitting);
}

TEST_F(QuitTest, ARenameThatFailsWhileQuittingIsShownAndTheTitleKeepsTheOldName) {
  EngineFixture& fx = open_replying({testing::await_cancel()});
  // Occupies the target name, so the rename fails once it is tried.
  std::filesystem::create_directories(fx.dir / "Taken.ramifex");
  engine::defer_canvas_rename(*fx.engine, "Taken");

  app.shell->request_exit(std::nullopt);
  ASSERT_TRUE(app.shell->run_until_exit(10s));
  EXPECT_EQ(app.shell->exit_code(), 0);
  auto failed = app.shell->emitted("canvas:rename-failed");
  // Shown once, although the exit stops things again after the quit task has.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0].text.starts_with("\"Couldn't rename the canvas to “Taken”:")) << failed[0].text;
  EXPECT_EQ(app.shell->last_title(), "Canvas");
  EXPECT_TRUE(std::filesystem::is_directory(fx.folder));
}

TEST_F(QuitTest, AReplyThatIgnoresCancellationCostsItsRenameButNotTheExit) {
  // The reply ignores its token until the test lets it go on, after the exit.
  rt::Oneshot<> gate = rt::oneshot();
  // await_gate, unlike await_cancel, does not react to the cancelled token, so both stops run into
  // their time limits.
  EngineFixture& fx = open_replying({testing::await_gate(gate.receiver), testing::done()});
  engine::defer_canvas_rename(*fx.engine, "Renamed");

  ::testing::internal::CaptureStderr();
  app.shell->request_exit(std::nullopt);
  // The quit task's stop, then the exit's, each up to 3 s for the replies and 1 s for the rest.
  const bool exited = app.shell->run_until_exit(60s);
  // Taken before the assertion, which would otherwise leave the test with stderr still captured.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(exited);
  EXPECT_EQ(app.shell->exit_code(), 0);
  EXPECT_FALSE(engine::running_threads(*fx.engine).empty()) << "the exit came at the limits, with the reply running";
  // The replies are given up first and the rename is dropped as a result, so the messages come in
  // this order. Further output may follow.
  EXPECT_TRUE(errors.starts_with(std::string(kRepliesDidNotStop) + "\n" + std::string(kRenameDropped) + "\n"))
      << errors;
  // With a reply still running, neither the folder nor the canvas name may change.
  EXPECT_TRUE(std::filesystem::is_directory(fx.folder));
  EXPECT_EQ(engine::canvas_name(*fx.engine), "Canvas");
}

TEST_F(QuitTest, ARestartWhileBusyIsNotHeldBackAndTheQuitTaskCannotCutItOff) {
  open_replying({testing::await_cancel()});
  // A restart asks for an exit with its own code, which must survive even though a reply is
  // running.
  app.shell->request_restart();
  ASSERT_TRUE(app.shell->run_until_exit(10s));
  EXPECT_EQ(app.shell->exit_code(), kRestartCode);
  // The quit task ran alongside the exit's stop and asked for an exit of its own, too late.
  ASSERT_TRUE(testing::eventually([&] { return exit_requests().size() == 2; }));
  // Handles what the late request posted; the code must still be the restart's.
  app.shell->run_posted();
  EXPECT_EQ(app.shell->exit_code(), kRestartCode);
  // Two stops of two calls each: one by the exit, one by the quit task.
  EXPECT_TRUE(testing::eventually([&] { return app.hub->stop_calls().size() == 4; }));
}

TEST_F(QuitTest, ASecondQuitDuringAHeldBackOneGoesStraightToTheExit) {
  open_replying({testing::await_cancel()});
  // The decisions are called directly, so the second request falls while the first is still being
  // worked off.
  EXPECT_EQ(on_exit_requested(app.shell, std::nullopt), ExitDecision::Prevent);
  EXPECT_EQ(on_exit_requested(app.shell, std::nullopt), ExitDecision::Proceed);
  on_exit(*app.shell);
  // Checked without polling: on_exit must not return before the reply has stopped.
  EXPECT_TRUE(engine::running_threads(*canvas->engine).empty());
}

}  // namespace
}  // namespace ramifex::app

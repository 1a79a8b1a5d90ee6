// Opening, creating and switching canvases through the commands.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/commands/canvas_switch.hpp"
#include "app/commands/open_view.hpp"
#include "core/engine/busy.hpp"
#include "core/store/canvas_folder.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/process_probe.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CommandHarness;
using testing::ScriptedProvider;
using testing::path_args;

// Runs canvas_create, canvas_open and canvas_create_untitled against real folders and checks which
// engine ends up in the open slot. Comparing the engine pointer before and after, together with
// its closing token, tells a fresh view of the same canvas from a switch to another. Creating a
// canvas also opens it, so the last one created is the one a test starts from. Scripted replies
// that wait at a gate or for cancellation decide whether a switch finds the old canvas still busy.
TEST(CanvasCreateTest, TheSuffixIsAddedUnlessItIsThereInLowerCase) {
  CommandHarness harness;
  struct Case {
    std::string_view given;
    std::string_view folder;
    std::string_view name;
  };
  // Just the exact lower-case suffix counts as present. "Big.RAMIFEX" therefore gets a second one,
  // and taking that off again gives the name "Big.RAMIFEX". A rename, by contrast, drops the
  // suffix in either case.
  for (const Case& c : {Case{"Plan", "Plan.ramifex", "Plan"}, Case{"Idea.ramifex", "Idea.ramifex", "Idea"},
                        Case{"Big.RAMIFEX", "Big.RAMIFEX.ramifex", "Big.RAMIFEX"}}) {
    auto view = harness.call("canvas_create", path_args(harness.root / std::string(c.given)));
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->at("name"), c.name);
    EXPECT_TRUE(fs::is_regular_file(harness.root / std::string(c.folder) / "ramifex.json")) << c.folder;
    EXPECT_EQ(harness.shell->last_title(), std::string(c.name));
  }
}

TEST(CanvasCreateTest, AFolderThatIsNotEmptyFailsAndTheOpenCanvasRunsOn) {
  CommandHarness harness;
  harness.create("A");
  auto a = harness.open_engine();
  testing::write_file(harness.root / "Full.ramifex" / "note.txt", "x");
  // The path is sent without the suffix, yet the message names Full.ramifex: the suffix is added
  // before the folder is checked.
  EXPECT_EQ(harness.call("canvas_create", path_args(harness.root / "Full")).error(),
            fmt::format("{} already exists and is not empty", (harness.root / "Full.ramifex").string()));
  EXPECT_EQ(harness.open_engine(), a);
  // The same pointer alone would not show that the engine was left running; the token shows it was
  // not told to close.
  EXPECT_FALSE(a->closing.cancelled());
}

TEST(CanvasOpenTest, TheOpenCanvasAnswersAFreshViewThroughALinkOrItsManifest) {
  CommandHarness harness;
  auto first = harness.create("A");
  auto a = harness.open_engine();
  fs::create_directory_symlink(harness.root / "A.ramifex", harness.root / "Link.ramifex");
  std::uint64_t revision = first.at("revision").get<std::uint64_t>();
  // The folder, a symbolic link to it and the manifest inside it all lead to the open canvas. The
  // name stays "A" even through Link.ramifex, so it does not come from the path that was sent.
  for (const fs::path& path : {harness.root / "A.ramifex", harness.root / "Link.ramifex",
                               harness.root / "A.ramifex" / "ramifex.json"}) {
    auto view = harness.call("canvas_open", path_args(path));
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->at("name"), "A");
    // Strictly greater each time, so a view kept from an earlier answer would fail.
    EXPECT_GT(view->at("revision").get<std::uint64_t>(), revision);
    revision = view->at("revision").get<std::uint64_t>();
  }
  EXPECT_EQ(harness.open_engine(), a);
  EXPECT_FALSE(a->closing.cancelled());
}

TEST(CanvasOpenTest, AFolderWithoutManifestIsNoCanvas) {
  CommandHarness harness;
  fs::create_directory(harness.root / "Notes");
  EXPECT_EQ(harness.call("canvas_open", path_args(harness.root / "Notes")).error(), "Notes isn't a Ramifex canvas.");
  // The root path has no last component to show, so the sentence carries the whole path, where the
  // case above shows just "Notes".
  EXPECT_EQ(harness.call("canvas_open", R"({"path":"/"})").error(), "/ isn't a Ramifex canvas.");
}

TEST(CanvasOpenTest, ACanvasWithProblemsAnswersItsLinesAndTheOpenOneKeepsReplying) {
  rt::Oneshot<> gate = rt::oneshot();
  CommandHarness harness(std::make_shared<ScriptedProvider>(testing::ProviderScript{testing::await_gate(gate.receiver),
                                                                            testing::delta("Hi"), testing::done()}));
  harness.create("B");
  // The manifest stays, so B still counts as a canvas and the answer names the missing file
  // instead of saying that it isn't one.
  fs::remove(harness.root / "B.ramifex" / "shelf.json");
  harness.create("A");
  auto a = harness.open_engine();
  const std::string thread = harness.add_thread();
  harness.send(thread);
  // A's reply is held at the gate during this call, so a switch that stopped the old canvas before
  // reading the new one would show in the checks below.
  EXPECT_EQ(harness.call("canvas_open", path_args(harness.root / "B.ramifex")).error(), "shelf.json: file is missing");
  EXPECT_EQ(harness.open_engine(), a);
  EXPECT_FALSE(a->closing.cancelled());
  gate.sender.send({});
  EXPECT_TRUE(testing::eventually([&] { return engine::running_threads(*a).empty(); }));
  // The sent message and the completed reply: the failed open cost the thread nothing.
  EXPECT_EQ(a->canvas->lock()->threads.at(thread).messages.size(), 2u);
}

TEST(CanvasOpenTest, ASwitchWaitsForAStuckReplyOnlyUpToItsLimit) {
  // The reply ignores its token until the test lets it go on, after the switch.
  rt::Oneshot<> gate = rt::oneshot();
  auto provider = std::make_shared<ScriptedProvider>(
      testing::ProviderScript{testing::await_gate(gate.receiver), testing::delta("late"), testing::done()});
  CommandHarness harness(provider);
  // The commands share this object through the shell's state, so shortening it here bounds the
  // wait of the switch below.
  harness.limits->switch_stop = 300ms;
  harness.create("B");
  harness.create("A");
  auto a = harness.open_engine();
  const std::string thread = harness.add_thread();
  harness.send(thread);
  // A title task of an earlier test in this process may still be reporting its end.
  ASSERT_TRUE(testing::eventually([] { return testing::threads_named("title") == 0; }));
  ::testing::internal::CaptureStderr();
  // The reply is still running, so this rename has to wait. The switch then has two things to
  // settle, hence the two lines expected on stderr.
  ASSERT_TRUE(harness.call("canvas_rename", R"({"name":"Renamed"})"));
  const auto started = std::chrono::steady_clock::now();
  auto view = harness.call("canvas_open", path_args(harness.root / "B.ramifex"));
  const auto waited = std::chrono::steady_clock::now() - started;
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->at("name"), "B");
  // A lower bound: an open that gave up on the reply sooner than the limit would fail here.
  EXPECT_GE(waited, 300ms);
  EXPECT_EQ(provider->finished(), 0u) << "the switch went on at its limit, with the reply still running";
  EXPECT_EQ(err,
            "A reply did not stop in time; opening the other canvas anyway.\n"
            "A reply did not stop in time; the canvas keeps its old name.\n");
  // The folder cannot be moved while the reply may still write to it, so the waiting rename is
  // dropped and A is reopened below under its old name.
  EXPECT_TRUE(fs::exists(harness.root / "A.ramifex"));
  // The old engine counts as closed although its reply has not finished.
  EXPECT_TRUE(a->closed.cancelled());

  // Reopening A: the old engine's late reply changes nothing on disk.
  const std::string before = testing::read_file(harness.root / "A.ramifex" / "threads" / (thread + ".md"));
  auto reopened = harness.call("canvas_open", path_args(harness.root / "A.ramifex"));
  ASSERT_TRUE(reopened) << reopened.error();
  // A new engine now serves the same folder, while the old one lives on through `a` and its held
  // reply.
  EXPECT_NE(harness.open_engine(), a);
  // Let go only now, so the late text arrives when the folder already belongs to the new engine.
  gate.sender.send({});
  // Waits on the old engine, so the file is compared after its reply has had its last chance to
  // write.
  EXPECT_TRUE(testing::eventually([&] { return engine::running_threads(*a).empty(); }));
  EXPECT_EQ(testing::read_file(harness.root / "A.ramifex" / "threads" / (thread + ".md")), before);
}

TEST(CanvasOpenTest, ARenameThatWaitedIsAppliedWhenTheRepliesStopInTime) {
  // Unlike a gated reply, this one ends when it is cancelled, so the switch can stop it within the
  // limit.
  CommandHarness harness(std::make_shared<ScriptedProvider>(testing::ProviderScript{testing::await_cancel()}));
  harness.create("B");
  harness.create("A");
  harness.send(harness.add_thread());
  auto pending = harness.call("canvas_rename", R"({"name":"Later"})");
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->at("name"), "Later");
  EXPECT_TRUE(fs::exists(harness.root / "A.ramifex"));
  auto view = harness.call("canvas_open", path_args(harness.root / "B.ramifex"));
  ASSERT_TRUE(view) << view.error();
  // Checked without polling: the waiting rename must be carried out before the switch answers.
  EXPECT_TRUE(fs::exists(harness.root / "Later.ramifex"));
  EXPECT_FALSE(fs::exists(harness.root / "A.ramifex"));
  // Applying A's rename during the switch must not leave "Later" in the window title.
  EXPECT_EQ(harness.shell->last_title(), "B");
}

TEST(CanvasUntitledTest, NoUsableCanvasFolderAnswersNull) {
  CommandHarness harness;
  harness.create("A");
  auto a = harness.open_engine();
  testing::write_file(harness.root / "file", "x");
  for (std::string folder : {std::string(""), std::string("relative/path"), (harness.root / "gone").string(),
                             (harness.root / "file").string()}) {
    AppSettings settings;
    settings.canvas_folder = folder;
    // Saved directly, because canvas_folder_set refuses such folders and would never store them.
    ASSERT_TRUE(save_settings(harness.data.path(), settings));
    // value() throws on a failure, so null has to arrive as a successful answer, not as an error
    // sentence.
    EXPECT_EQ(harness.call("canvas_create_untitled").value(), nullptr) << folder;
  }
  EXPECT_EQ(harness.open_engine(), a);
  EXPECT_FALSE(a->closing.cancelled());
}

TEST(CanvasUntitledTest, TheFirstFreeNameIsTaken) {
  CommandHarness harness;
  ASSERT_TRUE(harness.call("canvas_folder_set", path_args(harness.root)));
  auto first = harness.call("canvas_create_untitled");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->at("name"), "Untitled");
  // A plain file blocks the name as a folder would. "Untitled" and "Untitled 2" are both taken by
  // then, so the next canvas is "Untitled 3".
  testing::write_file(harness.root / "Untitled 2.ramifex", "a file takes the name too");
  auto third = harness.call("canvas_create_untitled");
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(third->at("name"), "Untitled 3");
  EXPECT_TRUE(fs::is_regular_file(harness.root / "Untitled 3.ramifex" / "ramifex.json"));
}

TEST(CanvasUntitledTest, AFolderWhereNothingCanBeMadeAnswersTheSystemsError) {
  if (::geteuid() != 0 || !fs::is_directory("/sys/kernel")) GTEST_SKIP() << "needs root and /sys";
  CommandHarness harness;
  AppSettings settings;
  // An existing absolute folder, so it passes as usable and does not answer null; the failure
  // comes from making the canvas inside it.
  settings.canvas_folder = "/sys/kernel";
  ASSERT_TRUE(save_settings(harness.data.path(), settings));
  auto answer = harness.call("canvas_create_untitled");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("io: ")) << answer.error();
}

TEST(CanvasSwitchTest, AViewOfACanvasClosedMeanwhileIsReplacedByTheOpenOnes) {
  CommandHarness harness;
  harness.create("A");
  auto a = harness.open_engine();
  // Taken while A is open. Creating B then closes A, so this view is out of date by the time it is
  // answered.
  const model::CanvasView stale = fresh_view(*a);
  harness.create("B");
  // A queue of its own, so the test can read the raw item that answer_view puts there.
  auto queue = std::make_shared<shell::PageQueue>([] {});
  CommandCall call{"canvas_open", harness.shell, harness.state, {}, ReplyGuard(std::make_shared<shell::Reply>(queue, 1))};
  // The two strings go before and after the view's JSON, giving [view,"x"]. That is why the view
  // is read at index 0 and "x" at index 1.
  answer_view(call, *a, stale, {"[", ",\"x\"]"});
  auto items = queue->take_all();
  ASSERT_EQ(items.size(), 1u);
  auto answer = nlohmann::json::parse(items[0].text).at("value");
  EXPECT_EQ(answer.at(0).at("name"), "B");
  EXPECT_EQ(answer.at(1), "x");
}

TEST(CanvasSwitchTest, OverlappingOpensLeaveOneRunningEngineInTheSlot) {
  CommandHarness harness;
  harness.create("A");
  harness.create("B");
  std::vector<std::uint64_t> calls;
  // Twenty calls with alternating targets, started without waiting, so opens of A and B can
  // overlap.
  for (int round = 0; round < 10; ++round) {
    calls.push_back(harness.start("canvas_open", path_args(harness.root / "A.ramifex")));
    calls.push_back(harness.start("canvas_open", path_args(harness.root / "B.ramifex")));
  }
  for (std::uint64_t id : calls) {
    auto answer = harness.wait(id);
    EXPECT_TRUE(answer) << answer.error();
  }
  // Either canvas may win, so the test takes the path from the engine in the slot instead of
  // expecting a certain one.
  auto open = harness.open_engine();
  EXPECT_FALSE(open->closing.cancelled());
  const fs::path open_path = open->canvas->lock()->path;
  EXPECT_TRUE(harness.call("canvas_open", path_args(open_path)));
  // Opening that path again must find the same engine, which shows that the slot and the canvas it
  // holds agree.
  EXPECT_EQ(harness.open_engine(), open);
}

TEST(CanvasSwitchTest, TheOpenFolderThroughABindMountIsTheSameCanvas) {
  CommandHarness harness;
  harness.create("A");
  auto a = harness.open_engine();
  // A bind mount shows the same directory under a second path. Unlike a symbolic link it cannot be
  // resolved back to the first, so comparing resolved paths would take it for another canvas.
  const fs::path mounted = harness.root / "Mounted.ramifex";
  fs::create_directory(mounted);
  // Mounting needs privileges that a test run often lacks, so a refusal skips the test.
  if (::mount((harness.root / "A.ramifex").c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount can be made here";
  }
  // Makes a second load visible: if the open treated the folder as a new canvas and cleared
  // temporary files, this one would be gone.
  testing::write_file(harness.root / "A.ramifex" / "leftover.tmp", "a write in flight");
  auto view = harness.call("canvas_open", path_args(mounted));
  ::umount(mounted.c_str());
  // The mount is undone before the first assertion, since a failing ASSERT returns at once and
  // would leave it in place.
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->at("name"), "A");
  EXPECT_EQ(harness.open_engine(), a);
  EXPECT_TRUE(fs::exists(harness.root / "A.ramifex" / "leftover.tmp"));
}

}  // namespace
}  // namespace ramifex::app::commands

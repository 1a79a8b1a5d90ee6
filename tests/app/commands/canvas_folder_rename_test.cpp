// Choosing the canvas folder and renaming the open canvas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "app/commands/canvas_commands.hpp"
#include "core/engine/busy.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::ScriptedProvider;
using testing::path_args;

// Drives canvas_folder_set and canvas_rename through CommandHarness, where call sends a command
// and waits for its answer. The folder tests compare the stored settings before and after, and
// look into the chosen folder for anything the write probe left. The rename tests split on whether
// a reply is running. With none, the folder has moved by the time the answer arrives.
// PendingRenameTest holds a reply at a gate, so the new name shows while the folder stays put, and
// sending on the gate lets the rest happen in the background, which is why those checks poll.
TEST(CanvasFolderSetTest, RefusalsLeaveTheSettingsFileAsItWas) {
  CommandHarness harness;
  // One accepted call first, so that settings.json exists and the refusals below have real content
  // to be compared with.
  ASSERT_TRUE(harness.call("canvas_folder_set", path_args(harness.root)));
  const fs::path settings_file = harness.data / "settings.json";
  const std::string before = testing::read_file(settings_file);
  testing::write_file(harness.root / "file.txt", "x");
  fs::create_directory(harness.root / "Probed");
  // Takes the probe's name in advance. Creating the probe then fails with "File exists", and the
  // last check shows that the planted file was neither overwritten nor removed.
  testing::write_file(harness.root / "Probed" / write_probe_name(), "planted");
  struct Case {
    std::string path;
    std::string answer;
  };
  for (const Case& c : {Case{"", "Choose a folder, not a file."}, Case{"relative", "Choose a folder, not a file."},
                        Case{(harness.root / "gone").string(), "That folder doesn't exist."},
                        Case{(harness.root / "file.txt").string(), "Choose a folder, not a file."},
                        Case{(harness.root / "Probed").string(),
                             "Ramifex can't save canvases in that folder: File exists (os error 17)"}}) {
    EXPECT_EQ(harness.call("canvas_folder_set", nlohmann::json{{"path", c.path}}.dump()).error(), c.answer) << c.path;
    EXPECT_EQ(testing::read_file(settings_file), before);
  }
  EXPECT_EQ(testing::read_file(harness.root / "Probed" / write_probe_name()), "planted");
}

TEST(CanvasFolderSetTest, ALinkedFolderIsStoredAsSentAndTheProbeIsGone) {
  CommandHarness harness;
  fs::create_directory(harness.root / "Real");
  fs::create_directory_symlink(harness.root / "Real", harness.root / "Link");
  // Both the link's name and the trailing slash must survive. A resolved path would end in Real
  // without the slash and fail both comparisons below.
  const std::string sent = (harness.root / "Link").string() + "/";
  auto settings = harness.call("canvas_folder_set", nlohmann::json{{"path", sent}}.dump());
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(*settings, (nlohmann::json{{"titleModel", nullptr}, {"theme", "auto"}, {"canvasFolder", sent}}));
  EXPECT_EQ(load_settings(harness.data.path()).canvas_folder, sent);
  // A probe written through the link lands in Real, so a leftover would show up here.
  EXPECT_TRUE(fs::is_empty(harness.root / "Real"));
}

TEST(CanvasFolderSetTest, CallsAtOnceOnOneFolderAreAllAccepted) {
  CommandHarness harness;
  std::vector<std::uint64_t> calls;
  // start returns without waiting, so the 64 calls can overlap, where call would run them one
  // after another. A probe name that already exists is refused, as the planted file shows, so
  // probes that ran into each other would fail this test.
  for (int i = 0; i < 64; ++i) calls.push_back(harness.start("canvas_folder_set", path_args(harness.root)));
  for (const std::uint64_t id : calls) {
    const auto answer = harness.wait(id);
    EXPECT_TRUE(answer) << answer.error();
  }
  EXPECT_TRUE(fs::is_empty(harness.root));
}

TEST(CanvasFolderSetTest, AReadOnlyFolderIsRefused) {
  // Root bypasses the permission bits, so the expected "Permission denied" would not come.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  CommandHarness harness;
  fs::create_directory(harness.root / "Locked");
  // The folder can still be listed and entered; just creating something in it fails.
  fs::permissions(harness.root / "Locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(harness.call("canvas_folder_set", path_args(harness.root / "Locked")).error(),
            "Ramifex can't save canvases in that folder: Permission denied (os error 13)");
  fs::permissions(harness.root / "Locked", fs::perms::owner_all);
}

TEST(CanvasRenameTest, AnIdleCanvasMovesAtOnce) {
  CommandHarness harness;
  harness.create("A");
  // The outer spaces go first, then the suffix in whatever letter case: "  Ideas.RAMIFEX  "
  // becomes "Ideas", stored as Ideas.ramifex.
  auto view = harness.call("canvas_rename", R"({"name":"  Ideas.RAMIFEX  "})");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->at("name"), "Ideas");
  EXPECT_TRUE(fs::is_regular_file(harness.root / "Ideas.ramifex" / "ramifex.json"));
  EXPECT_FALSE(fs::exists(harness.root / "A.ramifex"));
  EXPECT_EQ(harness.shell->last_title(), "Ideas");
  // The canvas in memory keeps its own path, which has to follow the folder.
  EXPECT_EQ(harness.open_engine()->canvas->lock()->path, harness.root / "Ideas.ramifex");
  // Only the letter case changes.
  ASSERT_TRUE(harness.call("canvas_rename", R"({"name":"IDEAS"})"));
  EXPECT_TRUE(fs::is_directory(harness.root / "IDEAS.ramifex"));
  // Needs a file system that tells letter case apart; elsewhere the old spelling would still find
  // the renamed folder.
  EXPECT_FALSE(fs::exists(harness.root / "Ideas.ramifex"));
}

TEST(CanvasRenameTest, RefusalsAndTheCurrentName) {
  CommandHarness harness;
  harness.create("Other");
  // Created last, so A is the open canvas that the renames act on, while Other stays on disk as a
  // taken name.
  harness.create("A");
  EXPECT_EQ(harness.call("canvas_rename", R"({"name":"Other"})").error(),
            "There's already a canvas or file named “Other” in this folder.");
  EXPECT_EQ(harness.call("canvas_rename", R"({"name":" "})").error(), "A canvas name can't be empty.");
  EXPECT_EQ(harness.call("canvas_rename", R"({"name":"a/b"})").error(), "A canvas name can't contain / or :.");
  // With the suffix dropped this is the canvas's present name, so its own folder must not count as
  // a name already taken.
  auto same = harness.call("canvas_rename", R"({"name":"A.ramifex"})");
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->at("name"), "A");
  EXPECT_TRUE(fs::exists(harness.root / "A.ramifex"));
}

// Starts each test with a provider whose reply stops at the gate, so a rename can be made while
// the reply is certain to be unfinished.
class PendingRenameTest : public ::testing::Test {
 protected:
  // Must stay above harness: members are initialised in declaration order, and the harness's
  // script reads gate.receiver.
  rt::Oneshot<> gate = rt::oneshot();
  CommandHarness harness{std::make_shared<ScriptedProvider>(
      testing::ProviderScript{testing::await_gate(gate.receiver), testing::delta("Done."), testing::done()})};
};

TEST_F(PendingRenameTest, WhileAReplyRunsTheNewNameShowsAtOnceAndTakenNamesAreRefused) {
  harness.create("A");
  harness.send(harness.add_thread());
  // An empty folder without a manifest is enough to take the name, and the refusal comes at the
  // call, not when the reply ends.
  fs::create_directory(harness.root / "Taken.ramifex");
  EXPECT_EQ(harness.call("canvas_rename", R"({"name":"Taken"})").error(),
            "There's already a canvas or file named “Taken” in this folder.");
  auto view = harness.call("canvas_rename", R"({"name":"Later"})");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->at("name"), "Later");
  EXPECT_EQ(harness.shell->last_title(), "Later");
  EXPECT_TRUE(fs::exists(harness.root / "A.ramifex"));
  // Releases the reply, which would otherwise still be held at the gate when the fixture is torn
  // down.
  gate.sender.send({});
}

TEST_F(PendingRenameTest, TheFolderMovesOnceTheReplyIsStored) {
  harness.create("A");
  harness.send(harness.add_thread());
  ASSERT_TRUE(harness.call("canvas_rename", R"({"name":"Later"})"));
  EXPECT_TRUE(fs::exists(harness.root / "A.ramifex"));
  gate.sender.send({});
  EXPECT_TRUE(testing::eventually([&] { return fs::exists(harness.root / "Later.ramifex"); }));
  EXPECT_FALSE(fs::exists(harness.root / "A.ramifex"));
  EXPECT_TRUE(testing::eventually([&] { return harness.shell->last_title() == "Later"; }));
}

TEST_F(PendingRenameTest, ATargetTakenMeanwhileIsReportedAndTheOldNameReturns) {
  harness.create("A");
  harness.send(harness.add_thread());
  ASSERT_TRUE(harness.call("canvas_rename", R"({"name":"Later"})"));
  // The name was free when the rename was accepted, so this clash can come to light only when the
  // folder is due to move.
  fs::create_directory(harness.root / "Later.ramifex");
  // The file matters: a plain POSIX rename replaces an empty target folder without complaint, but
  // not one with something in it.
  testing::write_file(harness.root / "Later.ramifex" / "mine.txt", "someone else's");
  gate.sender.send({});
  // The rename call has already answered with success, so the failure has to reach the page as an
  // event.
  EXPECT_TRUE(testing::eventually([&] { return !harness.shell->emitted("canvas:rename-failed").empty(); }));
  EXPECT_TRUE(fs::exists(harness.root / "A.ramifex"));
  EXPECT_TRUE(testing::eventually([&] { return harness.shell->last_title() == "A"; }));
  EXPECT_EQ(harness.call("canvas_open", path_args(harness.root / "A.ramifex"))->at("name"), "A");
}

TEST_F(PendingRenameTest, TheFoldersOwnNameWithdrawsAWaitingRename) {
  harness.create("A");
  harness.send(harness.add_thread());
  ASSERT_TRUE(harness.call("canvas_rename", R"({"name":"Later"})"));
  // "A" is the folder's name on disk although the view shows "Later", so asking for it drops the
  // waiting rename.
  EXPECT_EQ(harness.call("canvas_rename", R"({"name":"A"})")->at("name"), "A");
  gate.sender.send({});
  // A waiting rename moves nothing while the reply runs, so looking at the folders any sooner
  // would prove nothing.
  EXPECT_TRUE(testing::eventually([&] { return engine::running_threads(*harness.open_engine()).empty(); }));
  EXPECT_TRUE(fs::exists(harness.root / "A.ramifex"));
  EXPECT_FALSE(fs::exists(harness.root / "Later.ramifex"));
}

}  // namespace
}  // namespace ramifex::app::commands

// The settings and view commands against real files in the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/commands/settings_commands.hpp"
#include "app/settings.hpp"
#include "core/engine/identity.hpp"
#include "core/store/view_state.hpp"
#include "tests/app/commands/command_harness.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHarness;

// Runs the settings and view commands through the harness and checks the answer, the file in the
// data folder and, with a canvas open, the title model the engine holds. The fixture offers one
// model and names a different hub default, so the engine's value tells whether a saved choice was
// taken or replaced. Failure tests put a folder where the file belongs. Overlap tests start calls
// without waiting, collect their ids and wait for all of them before they read the file.
std::optional<std::string> engine_title_model(CommandHarness& app) { return *app.open_engine()->title_model->lock(); }

// A folder with a file in it where the named file goes, so that it cannot be replaced.
void block_file(const fs::path& data, std::string_view name) {
  fs::create_directories(data / name);
  std::ofstream(data / name / "keep") << "x";
}

class SettingsCommands : public ::testing::Test {
 protected:
  SettingsCommands() {
    app.hub->models = {"test:m"};
    app.hub->default_title = "test:default";
  }

  // Reads the data folder directly instead of asking a command, so a test can compare what reached
  // the file with what was answered.
  AppSettings saved() { return load_settings(app.data.path()); }

  CommandHarness app;
};

TEST_F(SettingsCommands, ATitleModelIsSavedAsGivenAndTheEngineGetsOneThatIsOffered) {
  app.create("Plan");
  struct Case {
    std::string args;
    std::optional<std::string> saved;
    std::optional<std::string> engine_gets;
  };
  // The cases run in order on one app, so each also has to overwrite what the one before left:
  // after "" is saved, null must bring the file back to no value. "gone:model" is saved although
  // it isn't offered, and only the engine falls back to the default.
  const std::vector<Case> cases = {
      {R"({"titleModel":"test:m"})", "test:m", "test:m"},
      {R"({"titleModel":"gone:model"})", "gone:model", "test:default"},
      {R"({"titleModel":""})", "", "test:default"},
      {R"({"titleModel":null})", std::nullopt, "test:default"},
      {R"({})", std::nullopt, "test:default"},
  };
  for (const Case& c : cases) {
    auto answer = app.call("title_model_set", c.args);
    ASSERT_TRUE(answer.has_value()) << c.args << ": " << answer.error();
    // A default-built json is null, which is how the answer shows that no title model is set.
    EXPECT_EQ(answer->at("titleModel"), c.saved ? nlohmann::json(*c.saved) : nlohmann::json()) << c.args;
    EXPECT_EQ(saved().title_model, c.saved) << c.args;
    EXPECT_EQ(engine_title_model(app), c.engine_gets) << c.args;
  }
}

TEST_F(SettingsCommands, WithoutACanvasTheSettingsAreSavedAndAnswered) {
  EXPECT_EQ(app.call("title_model_set", R"({"titleModel":"x:y"})"),
            Answer(nlohmann::json::parse(R"({"titleModel":"x:y","theme":"auto","canvasFolder":null})")));
  EXPECT_EQ(app.call("theme_set", R"({"theme":"dark"})"),
            Answer(nlohmann::json::parse(R"({"titleModel":"x:y","theme":"dark","canvasFolder":null})")));
  // C++ doesn't fix which of the two calls runs first. Either order gives the same answer, since
  // the theme is already dark and "x:y" is already saved.
  EXPECT_EQ(app.call("settings_get"), app.call("theme_set", R"({"theme":"dark"})"));
}

TEST_F(SettingsCommands, AThemeOutsideTheThreeWordsIsRefusedBeforeTheFileIsTouched) {
  auto answer = app.call("theme_set", R"({"theme":"Dark"})");
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().find("Dark"), std::string::npos) << answer.error();
  // Nothing has saved settings in this test yet, so a file here could only come from the refused
  // call.
  EXPECT_FALSE(fs::exists(app.data.path() / kSettingsFile));
}

TEST_F(SettingsCommands, AnInvalidFileGivesTheDefaultsPlusTheChange) {
  std::ofstream(app.data.path() / kSettingsFile) << "{\"theme\": 7,";
  EXPECT_EQ(app.call("settings_get"),
            Answer(nlohmann::json::parse(R"({"titleModel":null,"theme":"auto","canvasFolder":null})")));
  auto answer = app.call("theme_set", R"({"theme":"light"})");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(saved(), (AppSettings{std::nullopt, Theme::Light, std::nullopt}));
}

TEST_F(SettingsCommands, AFailedSaveIsAnsweredAndLeavesTheEngineAlone) {
  app.create("Plan");
  // Set past the command, to a value that neither the change nor the hub's default would give, so
  // any update of the engine after the failed save would show.
  engine::set_title_model(*app.open_engine(), "test:before");
  block_file(app.data.path(), kSettingsFile);
  const std::vector<std::pair<std::string_view, std::string_view>> changes = {
      {"title_model_set", R"({"titleModel":"test:m"})"}, {"theme_set", R"({"theme":"dark"})"}};
  for (const auto& [name, args] : changes) {
    auto answer = app.call(name, args);
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_TRUE(answer.error().starts_with("Couldn't save settings: ")) << answer.error();
  }
  EXPECT_EQ(engine_title_model(app), "test:before");
}

// Each command changes one field of a file that holds all three. If one call loaded the file
// before another's save and wrote it back after, the other's field would return to its old value.
// Eight rounds start 16 calls, and the folder change makes 17.
TEST_F(SettingsCommands, OverlappingChangesOfTheSettingsAreAllKept) {
  const fs::path folder = app.root;
  std::vector<std::uint64_t> calls;
  // One canvas_folder_set: two at once in one process share its write probe's name.
  for (int round = 0; round < 8; ++round) {
    calls.push_back(app.start("theme_set", R"({"theme":"dark"})"));
    calls.push_back(app.start("title_model_set", R"({"titleModel":"test:m"})"));
    if (round == 4) calls.push_back(app.start("canvas_folder_set", testing::path_args(folder)));
  }
  for (auto id : calls) ASSERT_TRUE(app.wait(id).has_value());
  EXPECT_EQ(saved(), (AppSettings{"test:m", Theme::Dark, folder.string()}));
}

TEST_F(SettingsCommands, ViewPrefsNeedAnOpenCanvasAndStartAsTheDefaults) {
  EXPECT_EQ(app.call("view_prefs_get"), Answer(std::unexpected(std::string(kNoCanvasOpen))));
  EXPECT_EQ(app.call("viewport_set", R"({"viewport":{"x":1,"y":2,"zoom":1}})"),
            Answer(std::unexpected(std::string(kNoCanvasOpen))));
  app.create("Plan");
  EXPECT_EQ(app.call("view_prefs_get"), Answer(nlohmann::json::parse(R"({"mapOpen":true,"viewport":null})")));
}

TEST_F(SettingsCommands, AViewportIsStoredAsGivenWithoutARangeTest) {
  app.create("Plan");
  // The three forms are an object, an array read as x, y, zoom, and an object with a zoom of 0 and
  // an extra key. Each is stored over the one before it.
  for (std::string_view given : {R"({"x":10,"y":-20,"zoom":1})", R"([0.5,2.25,5])", R"({"x":0,"y":0,"zoom":0,"w":3})"}) {
    ASSERT_EQ(app.call("viewport_set", fmt::format(R"({{"viewport":{}}})", given)), Answer(nlohmann::json()));
    auto prefs = app.call("view_prefs_get");
    ASSERT_TRUE(prefs.has_value());
    const nlohmann::json expected = nlohmann::json::parse(given);
    const auto& viewport = prefs->at("viewport");
    // The answer names its fields whichever form was given, so an array is compared by putting the
    // fields back in order.
    if (expected.is_array()) {
      EXPECT_EQ(nlohmann::json::array({viewport.at("x"), viewport.at("y"), viewport.at("zoom")}), expected);
    } else {
      // nlohmann::json compares an integer with a float by value, so a given 1 equals a stored
      // 1.0.
      EXPECT_EQ(viewport.at("zoom"), expected.at("zoom")) << given;
      EXPECT_EQ(viewport.at("y"), expected.at("y")) << given;
    }
  }
}

// Compares text, because a comparison of parsed JSON would treat 10 and 10.0 as equal and miss the
// difference.
TEST(ViewPrefsJson, NumbersAreWrittenAsFloats) {
  EXPECT_EQ(view_prefs_json(true, store::Viewport{10, -20, 1}),
            R"({"mapOpen":true,"viewport":{"x":10.0,"y":-20.0,"zoom":1.0}})");
  EXPECT_EQ(view_prefs_json(false, std::nullopt), R"({"mapOpen":false,"viewport":null})");
}

TEST_F(SettingsCommands, TwoPathsToOneFolderShareTheirViewport) {
  app.create("Plan");
  ASSERT_TRUE(app.call("viewport_set", R"({"viewport":[3,4,1.5]})").has_value());
  app.create("Other");
  // The link's name differs from the folder's, so the viewport is found only if both paths lead to
  // the same key. Opening "Other" in between means the first canvas really is opened again.
  const fs::path link = app.root / "link.ramifex";
  fs::create_directory_symlink(app.root / "Plan.ramifex", link);
  ASSERT_TRUE(app.call("canvas_open", testing::path_args(link)).has_value());
  auto prefs = app.call("view_prefs_get");
  ASSERT_TRUE(prefs.has_value());
  EXPECT_EQ(prefs->at("viewport"), nlohmann::json::parse(R"({"x":3.0,"y":4.0,"zoom":1.5})"));
}

TEST_F(SettingsCommands, TheMapFlagNeedsNoCanvasAndHoldsForEveryCanvas) {
  ASSERT_EQ(app.call("map_open_set", R"({"open":false})"), Answer(nlohmann::json()));
  for (std::string_view name : {"One", "Two"}) {
    app.create(name);
    EXPECT_EQ(app.call("view_prefs_get"), Answer(nlohmann::json::parse(R"({"mapOpen":false,"viewport":null})")));
  }
}

TEST_F(SettingsCommands, AFailedViewSaveIsAnswered) {
  block_file(app.data.path(), store::VIEW_STATE_FILE);
  auto answer = app.call("map_open_set", R"({"open":false})");
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().starts_with("Couldn't save the view: ")) << answer.error();
}

TEST_F(SettingsCommands, OverlappingViewChangesAndRenamesLoseNothing) {
  app.create("Plan");
  constexpr int kMoved = 8;
  store::ViewStateFile before;
  // These keys name no real canvas. Each viewport carries its index as x, so a rename that mixed
  // up two entries would show below.
  for (int i = 0; i < kMoved; ++i) before.viewports[fmt::format("/gone/c{}", i)] = store::Viewport{double(i), 0, 1};
  ASSERT_TRUE(store::save_view_state(app.data.path(), before));

  std::vector<std::uint64_t> calls;
  std::vector<std::thread> renames;
  for (int i = 0; i < kMoved; ++i) {
    // The index is captured by value, since the loop changes it while the threads run; the rest
    // outlives them and is captured by reference.
    renames.emplace_back([&, i] {
      store::move_view_state_entry([](std::string_view) {}, app.data.path(), fmt::format("/gone/c{}", i),
                                   fmt::format("/gone/d{}", i), "title");
    });
    calls.push_back(app.start("viewport_set", fmt::format(R"({{"viewport":[{},1,1]}})", i)));
  }
  calls.push_back(app.start("map_open_set", R"({"open":false})"));
  // Joined before the next ASSERT: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  for (auto& rename : renames) rename.join();
  for (auto id : calls) ASSERT_TRUE(app.wait(id).has_value());

  const store::ViewStateFile after = store::load_view_state(app.data.path());
  EXPECT_FALSE(after.map_open);
  for (int i = 0; i < kMoved; ++i) {
    EXPECT_FALSE(after.viewports.contains(fmt::format("/gone/c{}", i)));
    EXPECT_EQ(after.viewports.at(fmt::format("/gone/d{}", i)), (store::Viewport{double(i), 0, 1}));
  }
  // Only the presence of the entry is checked. The eight viewport calls overlap, so which x is
  // written last isn't fixed.
  EXPECT_TRUE(after.viewports.contains(store::viewport_key(app.root / "Plan.ramifex")));
}

}  // namespace
}  // namespace ramifex::app::commands

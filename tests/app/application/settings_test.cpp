/*
 * Reads, writes and serializes the app's settings against real temporary folders and compares the
 * results exactly. Loading takes a folder and gives back a whole AppSettings value even when the
 * file is absent or unreadable as settings, so those checks compare against the defaults. Saving
 * reports failure as an error text, and its checks look at the bytes on disk and at what else is
 * left in the folder. Load and save are separate steps on one shared file, so the test with
 * several threads holds the lock from settings_lock() across both.
 */
#include "app/settings.hpp"

#include <sys/stat.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::app {

// GoogleTest finds this by argument-dependent lookup, which skips the unnamed namespace below, so
// it has to stay out here for a failed comparison to print JSON.
void PrintTo(const AppSettings& s, std::ostream* out) { *out << serialize_settings(s); }

namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Takes the values in the field order of AppSettings; `{}` stands for an unset text.
AppSettings settings(std::optional<std::string> title, Theme theme, std::optional<std::string> folder) {
  return {std::move(title), theme, std::move(folder)};
}

// A wrong type does not count the same for each field. An integer for `canvasFolder` loses just
// that field, while an integer for `titleModel` throws away a valid dark theme too. A repeated
// `theme` gives the defaults, but a repeated unknown key is skipped. An array is read by position
// and may stop early, yet a fourth element is refused.
TEST(Settings, TheReaderTakesWhatItCanAndFallsBackToTheDefaultsAsAWhole) {
  struct Case {
    std::string text;
    AppSettings expected;
  };
  const AppSettings defaults;
  const Case cases[] = {
      {R"({"titleModel": "claude-code:haiku", "theme": "dark", "canvasFolder": "/c"})",
       settings("claude-code:haiku", Theme::Dark, "/c")},
      {R"(  {"theme": "light"} )", settings({}, Theme::Light, {})},
      {R"({"theme": "Dark"})", defaults},
      {R"({"theme": 3, "titleModel": null})", defaults},
      {R"({"canvasFolder": 7, "theme": "dark", "titleModel": "a:b"})", settings("a:b", Theme::Dark, {})},
      {R"({"titleModel": 5, "theme": "dark"})", defaults},
      {R"({"theme": "dark", "theme": "light"})", defaults},
      {R"({"other": [1, {"x": null}], "other": 2, "theme": "dark"})", settings({}, Theme::Dark, {})},
      {R"(["claude-code:haiku", "dark"])", settings("claude-code:haiku", Theme::Dark, {})},
      {R"([null, "light", "/f"])", settings({}, Theme::Light, "/f")},
      {R"([])", defaults},
      {R"([null, "light", "/f", 4])", defaults},
      {R"([5])", defaults},
      {R"({"theme": "dark"} {"theme": "light"})", defaults},
      {R"({"theme": "dark"} x)", defaults},
      {"", defaults},
      {"\"dark\"", defaults},
      {"{\"theme\": \"dark\"", defaults},
  };
  for (const auto& c : cases) {
    // A new folder per case keeps one case from reading another's file.
    TempDir dir;
    write_file(dir / "settings.json", c.text);
    EXPECT_EQ(load_settings(dir.path()), c.expected) << c.text;
  }
  TempDir empty;
  EXPECT_EQ(load_settings(empty.path()), defaults);
}

TEST(Settings, SavingWritesPrettyJsonWithOneLineFeedAndCreatesTheFolder) {
  TempDir dir;
  const auto folder = dir / "a" / "b";
  ASSERT_TRUE(save_settings(folder, settings("openai:gpt", Theme::Light, {})));
  EXPECT_EQ(read_file(folder / "settings.json"),
            "{\n  \"titleModel\": \"openai:gpt\",\n  \"theme\": \"light\",\n  \"canvasFolder\": null\n}\n");
  // The second save replaces the longer first text completely, and unset values are written as
  // null, not left out.
  ASSERT_TRUE(save_settings(folder, {}));
  EXPECT_EQ(read_file(folder / "settings.json"),
            "{\n  \"titleModel\": null,\n  \"theme\": \"auto\",\n  \"canvasFolder\": null\n}\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary stays";
}

TEST(Settings, KeysItDoesNotKnowDisappearOnTheNextSave) {
  TempDir dir;
  write_file(dir / "settings.json", R"({"theme": "dark", "extra": 1})");
  // The unknown key is lost between the two calls: AppSettings has no place to carry it.
  ASSERT_TRUE(save_settings(dir.path(), load_settings(dir.path())));
  EXPECT_EQ(read_file(dir / "settings.json").find("extra"), std::string::npos);
}

TEST(Settings, FailuresNameTheSystemErrorAndLeaveNoTemporary) {
  {
    TempDir dir;
    write_file(dir / "data", "a file where the folder should be");
    auto saved = save_settings(dir / "data", {});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Couldn't save settings: Not a directory (os error 20)");
  }
  {
    TempDir dir;
    // A folder already holding the target's name makes the save fail late; it is the one entry
    // counted below.
    std::filesystem::create_directories(dir / "settings.json");
    auto saved = save_settings(dir.path(), {});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Couldn't save settings: Is a directory (os error 21)");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "the temporary was removed";
  }
}

TEST(Settings, TheSerializedFormAndTheThemeWords) {
  EXPECT_EQ(serialize_settings({}), R"({"titleModel":null,"theme":"auto","canvasFolder":null})");
  EXPECT_EQ(serialize_settings(settings("a:\"b\"", Theme::Dark, "/x")),
            R"({"titleModel":"a:\"b\"","theme":"dark","canvasFolder":"/x"})");
  EXPECT_EQ(parse_theme("light"), Theme::Light);
  EXPECT_EQ(parse_theme("auto"), Theme::Auto);
  EXPECT_EQ(parse_theme("Dark"), std::unexpected(std::string("unknown variant `Dark`, expected one of `auto`, `light`, `dark`")));
}

TEST(Settings, ChangesOfDifferentFieldsAtOnceLoseNothing) {
  TempDir dir;
  constexpr int kRounds = 50;
  auto change = [&](auto edit) {
    for (int i = 0; i < kRounds; ++i) {
      // Held over load, edit and save together. Without it two threads could load the same values,
      // and the later save would undo the other's field.
      std::lock_guard lock(settings_lock());
      AppSettings current = load_settings(dir.path());
      edit(current, i);
      ASSERT_TRUE(save_settings(dir.path(), current));
    }
  };
  {
    // The threads join at the end of this block, so the final load sees finished work.
    std::jthread a([&] { change([](AppSettings& s, int i) { s.title_model = "p:m" + std::to_string(i); }); });
    std::jthread b([&] { change([](AppSettings& s, int i) { s.canvas_folder = "/f" + std::to_string(i); }); });
    std::jthread c([&] { change([](AppSettings& s, int i) { s.theme = i % 2 ? Theme::Dark : Theme::Light; }); });
  }
  // The last round is 49, which is odd, so the theme ends as Dark.
  const std::string last = std::to_string(kRounds - 1);
  EXPECT_EQ(load_settings(dir.path()), settings("p:m" + last, Theme::Dark, "/f" + last));
}

}  // namespace
}  // namespace ramifex::app

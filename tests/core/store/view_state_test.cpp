/*
 * Checks how the view state is loaded from and saved to view-state.json in a data folder, how a
 * canvas folder becomes the key of its viewport, and how an entry moves when that folder is
 * renamed. Loading has no error result: whatever can't be read in full gives the defaults. Saving
 * does report errors, and must leave no temporary behind on success or failure. The move tests
 * combine all three parts, since an entry is found only if the key computed at the move equals the
 * one it was saved under.
 */
#include "core/store/view_state.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

namespace fs = std::filesystem;
using ramifex::testing::read_file;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

// The defaults are an open map and no viewports, as the first save below spells out.
const ViewStateFile kDefaults{};

// Each case states the whole expected value, because reading is all or nothing. A file with one
// bad viewport doesn't keep its valid mapOpen.
TEST(LoadViewState, Table) {
  struct Case {
    std::string what;
    std::string text;
    ViewStateFile expected;
  };
  // Most refused texts set mapOpen to false on purpose: the default is true, so a partly applied
  // file would be noticed. In the NUL case the explicit length 27 covers 18 bytes of valid JSON,
  // the NUL and 8 bytes after it. Without the length the string would end at the NUL and the text
  // would load as a closed map.
  const std::vector<Case> cases = {
      {"empty object", "{}", kDefaults},
      {"map closed", R"({"mapOpen":false})", {false, {}}},
      {"integers are floats", R"({"viewports":{"/a":{"x":0,"y":1,"zoom":2}}})",
       {true, {{"/a", {0.0, 1.0, 2.0}}}}},
      {"unknown keys at both levels",
       R"({"other":[1],"viewports":{"/a":{"x":1.5,"y":-2,"zoom":0.25,"extra":null}}})",
       {true, {{"/a", {1.5, -2.0, 0.25}}}}},
      {"a canvas key twice: the later wins",
       R"({"viewports":{"/a":{"x":1,"y":1,"zoom":1},"/a":{"x":2,"y":2,"zoom":2}}})",
       {true, {{"/a", {2.0, 2.0, 2.0}}}}},
      {"array forms", R"([false,{"/a":[1,2,3]}])", {false, {{"/a", {1.0, 2.0, 3.0}}}}},
      {"short array form", "[false]", {false, {}}},
      {"a viewport without zoom spoils everything",
       R"({"mapOpen":false,"viewports":{"/a":{"x":1,"y":2}}})", kDefaults},
      {"mapOpen twice", R"({"mapOpen":false,"mapOpen":false})", kDefaults},
      {"text after the value", R"({"mapOpen":false} x)", kDefaults},
      {"text after a NUL", std::string("{\"mapOpen\": false}\0not JSON", 27), kDefaults},
      {"not JSON", "mapOpen", kDefaults},
      {"null flag", R"({"mapOpen":null})", kDefaults},
      {"viewport array of two", R"({"mapOpen":false,"viewports":{"/a":[1,2]}})", kDefaults},
      {"top array too long", R"([false,{},1])", kDefaults},
      {"not UTF-8", "{\"mapOpen\":false,\"x\":\"\xff\"}", kDefaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that no case can read the file of the one before.
    TempDir data;
    write_file(data / "view-state.json", c.text);
    EXPECT_EQ(load_view_state(data.path()), c.expected);
  }
  TempDir data;
  EXPECT_EQ(load_view_state(data.path()), kDefaults);  // no file
}

TEST(SaveViewState, WritesThePrettyFormAndReadsBack) {
  TempDir data;
  // Neither nested nor folder exists yet, so the save has to create both.
  ASSERT_TRUE(save_view_state(data / "nested" / "folder", kDefaults));
  EXPECT_EQ(read_file(data / "nested" / "folder" / "view-state.json"),
            "{\n  \"mapOpen\": true,\n  \"viewports\": {}\n}\n");

  // The entries are given with /b first and are written with /a first, in key order. Whole numbers
  // keep a decimal part, as in 10.0, and 1e-7 is written with a one-digit exponent.
  const ViewStateFile state{false, {{"/b", {1.0, -0.5, 2.0}}, {"/a", {10.0, 0.1, 1e-7}}}};
  ASSERT_TRUE(save_view_state(data.path(), state));
  EXPECT_EQ(read_file(data / "view-state.json"),
            "{\n  \"mapOpen\": false,\n  \"viewports\": {\n"
            "    \"/a\": {\n      \"x\": 10.0,\n      \"y\": 0.1,\n      \"zoom\": 1e-7\n    },\n"
            "    \"/b\": {\n      \"x\": 1.0,\n      \"y\": -0.5,\n      \"zoom\": 2.0\n    }\n"
            "  }\n}\n");
  EXPECT_EQ(load_view_state(data.path()), state);
  // Looks for a leftover of the save, which would sit beside the target with the extension .tmp.
  for (const auto& entry : fs::directory_iterator(data.path())) {
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
  }
}

TEST(SaveViewState, FailuresLeaveTheOldFileAndNoTemporary) {
  TempDir data;
  write_file(data / "file", "x");
  // The data folder passed in is a regular file, so nothing can be created beneath it.
  auto saved = save_view_state(data / "file", kDefaults);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Couldn't save the view: Not a directory (os error 20)");

  // A target that is a folder with something in it cannot be replaced.
  write_file(data / "view-state.json" / "inside", "x");
  saved = save_view_state(data.path(), kDefaults);
  ASSERT_FALSE(saved.has_value());
  // Only the fixed prefix is compared, which leaves the system's own wording after it open.
  EXPECT_TRUE(saved.error().starts_with("Couldn't save the view: ")) << saved.error();
  for (const auto& entry : fs::directory_iterator(data.path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// A link and a path with ".." both lead to the key of the real folder while it exists. For a
// folder that doesn't exist the path is kept as given, even its "..", except that bytes which
// aren't UTF-8 become U+FFFD.
TEST(ViewportKey, CanonicalWhileTheFolderExists) {
  TempDir dir;
  fs::create_directory(dir / "real.ramifex");
  fs::create_directory_symlink(dir / "real.ramifex", dir / "link.ramifex");
  const std::string real = fs::canonical(dir / "real.ramifex").string();
  EXPECT_EQ(viewport_key(dir / "link.ramifex"), real);
  EXPECT_EQ(viewport_key(dir / "real.ramifex" / ".." / "real.ramifex"), real);
  EXPECT_EQ(viewport_key("/no/such/../folder"), "/no/such/../folder");
  EXPECT_EQ(viewport_key(fs::path("/no/such/\xff")), "/no/such/\uFFFD");
}

class MoveViewStateEntryTest : public ::testing::Test {
 protected:
  // Records each title passed to the callback, so a test can check both that it was called and how
  // often.
  void move(const fs::path& from, const fs::path& to) {
    move_view_state_entry([this](std::string_view title) { titles_.emplace_back(title); },
                          data_.path(), from, to, "New title");
  }
  TempDir data_;
  TempDir dir_;
  std::vector<std::string> titles_;
};

TEST_F(MoveViewStateEntryTest, TheEntryFollowsTheFolderAndReplacesAnEntryThere) {
  fs::create_directory(dir_ / "new.ramifex");
  // The key is taken after the folder is created; before that it would be the path as given and
  // might differ from the canonical one used by the move.
  const std::string new_key = viewport_key(dir_ / "new.ramifex");
  ASSERT_TRUE(save_view_state(
      data_.path(), {false, {{"/gone/old.ramifex", {1, 2, 3}}, {new_key, {9, 9, 9}}}}));
  move("/gone/old.ramifex", dir_ / "new.ramifex");
  // The values 1, 2, 3 replace the 9, 9, 9 stored under the new key, the old key is gone, and the
  // closed map is kept.
  EXPECT_EQ(load_view_state(data_.path()), (ViewStateFile{false, {{new_key, {1, 2, 3}}}}));
  EXPECT_EQ(titles_, std::vector<std::string>{"New title"});
}

TEST_F(MoveViewStateEntryTest, AnEntryUnderTheCanonicalKeyIsFoundThroughALink) {
  fs::create_directory(dir_ / "old.ramifex");
  fs::create_directory_symlink(dir_ / "old.ramifex", dir_ / "link.ramifex");
  ASSERT_TRUE(save_view_state(data_.path(), {true, {{viewport_key(dir_ / "old.ramifex"), {1, 2, 3}}}}));
  // The entry was saved under the real folder's key, but the move is given the link. The target
  // doesn't exist, so its path becomes the new key unchanged.
  move(dir_ / "link.ramifex", "/elsewhere/new.ramifex");
  EXPECT_EQ(load_view_state(data_.path()),
            (ViewStateFile{true, {{"/elsewhere/new.ramifex", {1, 2, 3}}}}));
}

TEST_F(MoveViewStateEntryTest, NothingFoundSavesNothingButSetsTheTitle) {
  fs::create_directory(dir_ / "old.ramifex");
  // Must be computed before the folder is removed below, while the path can still be resolved.
  const std::string canonical_key = viewport_key(dir_ / "old.ramifex");
  ASSERT_TRUE(save_view_state(data_.path(), {true, {{canonical_key, {1, 2, 3}}}}));
  fs::remove(dir_ / "old.ramifex");
  const std::string before = read_file(data_ / "view-state.json");
  // The folder is gone and the path given is not the canonical one: neither key matches.
  move(dir_ / "." / "old.ramifex", dir_ / "new.ramifex");
  // Equal bytes show that the entry was neither dropped nor renamed.
  EXPECT_EQ(read_file(data_ / "view-state.json"), before);
  EXPECT_EQ(titles_, std::vector<std::string>{"New title"});
}

}  // namespace
}  // namespace ramifex::store

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/store/package.hpp"
#include "tests/support/canvas_folder_builder.hpp"
#include "tests/support/repeat.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

namespace fs = std::filesystem;
using ramifex::testing::repeat;
using ramifex::testing::TempDir;

TEST(ValidateCanvasName, Table) {
  const std::string emoji = "\U0001F600";  // outside the BMP: 2 UTF-16 units, 4 bytes
  const std::string cjk = "\u6f22";         // 1 UTF-16 unit, 3 bytes
  struct Case {
    std::string input;
    std::string result;  // the cleaned name, or the sentence
    bool ok;
  };
  const std::vector<Case> cases = {
      {"  Ideas.RAMIFEX  ", "Ideas", true},
      {"Ideas .ramifex", "Ideas", true},
      {"a.ramifex.ramifex", "a.ramifex", true},
      {"\u3000Ideas\u00a0", "Ideas", true},
      {"  .ramifex  ", std::string(NAME_EMPTY), false},
      {"", std::string(NAME_EMPTY), false},
      {"a/b", std::string(NAME_SEPARATOR), false},
      {"a:b", std::string(NAME_SEPARATOR), false},
      {"a\x01/b", std::string(NAME_SEPARATOR), false},  // the slash is tested first
      {"a\tb", std::string(NAME_CONTROL), false},
      {"a\u0085b", std::string(NAME_CONTROL), false},
      {"a\x7f", std::string(NAME_CONTROL), false},
      {"a\u009fb", std::string(NAME_CONTROL), false},
      {"a\u00a1b", "a\u00a1b", true},
      {".hidden", std::string(NAME_DOT), false},
      {"  .hidden", std::string(NAME_DOT), false},
      {repeat("a", 200), repeat("a", 200), true},
      {repeat("a", 201), std::string(NAME_TOO_MANY_CHARACTERS), false},
      {repeat(emoji, 124), std::string(NAME_TOO_LONG), false},  // 248 UTF-16 units
      // Linux file names are limited to 255 bytes, ".ramifex" included.
      {repeat(emoji, 61), repeat(emoji, 61), true},              // 244 bytes
      {repeat(emoji, 62), std::string(NAME_TOO_LONG), false},    // 248 bytes
      {repeat(cjk, 82), repeat(cjk, 82), true},                  // 246 bytes
      {repeat(cjk, 83), std::string(NAME_TOO_LONG), false},      // 249 bytes
      {repeat(cjk, 200), std::string(NAME_TOO_LONG), false},
      {repeat("a", 247), std::string(NAME_TOO_MANY_CHARACTERS), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto result = validate_canvas_name(c.input);
    ASSERT_EQ(result.has_value(), c.ok) << (result ? *result : result.error());
    EXPECT_EQ(c.ok ? *result : result.error(), c.result);
  }
}

TEST(StripPackageSuffix, RemovesOneSuffixInAnyAsciiCase) {
  EXPECT_EQ(strip_package_suffix("a.RaMiFeX"), "a");
  EXPECT_EQ(strip_package_suffix(".ramifex"), "");
  EXPECT_EQ(strip_package_suffix("a.ramifex.ramifex"), "a.ramifex");
  EXPECT_FALSE(strip_package_suffix("ramifex"));
  EXPECT_FALSE(strip_package_suffix("a.ramifex "));
}

TEST(CanvasNameFromPath, Table) {
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {"/work/.ramifex", "Canvas"},
      {"/", "Canvas"},
      {"/work/..", "Canvas"},
      {".", "Canvas"},
      {"", "Canvas"},
      {"/work/Plans.RaMiFeX", "Plans"},
      {"/work/Plans.ramifex/", "Plans"},
      {"/work/plain folder", "plain folder"},
      {"/work/ spaced .ramifex", " spaced "},
      {"relative/Notes.ramifex", "Notes"},
      {fs::path("/work/bad\xff.ramifex"), "bad\uFFFD"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(canvas_name_from_path(path), name) << path;
}

class MoveCanvasTest : public ::testing::Test {
 protected:
  fs::path make_canvas(std::string_view folder_name) {
    const fs::path folder = dir_ / folder_name;
    ramifex::testing::CanvasFolderBuilder(folder).name("Old").write();
    return folder;
  }
  TempDir dir_;
};

TEST_F(MoveCanvasTest, RenamesTheFolderAndRecordsTheName) {
  model::Canvas canvas = ramifex::testing::open_or_fail(make_canvas("Old.ramifex"));
  auto moved = move_canvas(canvas, "  New Name.RAMIFEX ");
  ASSERT_TRUE(moved.has_value());
  const fs::path real_dir = fs::canonical(dir_.path());
  EXPECT_EQ(moved->old_path, real_dir / "Old.ramifex");
  EXPECT_EQ(moved->new_path, real_dir / "New Name.ramifex");
  EXPECT_EQ(canvas.path, moved->new_path);
  EXPECT_EQ(canvas.manifest.name, "New Name");
  EXPECT_FALSE(fs::exists(dir_ / "Old.ramifex"));
  EXPECT_EQ(ramifex::testing::open_or_fail(moved->new_path).manifest.name, "New Name");
}

TEST_F(MoveCanvasTest, TheSameNameMovesNothing) {
  model::Canvas canvas = ramifex::testing::open_or_fail(make_canvas("Old.ramifex"));
  const fs::path before = canvas.path;
  auto moved = move_canvas(canvas, "Old");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->old_path, moved->new_path);
  EXPECT_EQ(canvas.path, before);
  EXPECT_EQ(canvas.manifest.name, "Old");
}

TEST_F(MoveCanvasTest, AnOccupiedTargetIsRefused) {
  model::Canvas canvas = ramifex::testing::open_or_fail(make_canvas("Old.ramifex"));
  const std::string expected = name_taken_message("Taken");
  EXPECT_EQ(expected, "There's already a canvas or file named \u201cTaken\u201d in this folder.");

  fs::create_directory(dir_ / "Taken.ramifex");  // even an empty folder
  auto moved = move_canvas(canvas, "Taken");
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error(), model::CoreError::message(expected));

  fs::create_symlink(dir_ / "nowhere", dir_ / "Dangling.ramifex");
  moved = move_canvas(canvas, "Dangling");
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error(), model::CoreError::message(name_taken_message("Dangling")));
  EXPECT_TRUE(fs::exists(dir_ / "Old.ramifex"));
}

TEST_F(MoveCanvasTest, AnInvalidNameIsRefusedWithItsSentence) {
  model::Canvas canvas = ramifex::testing::open_or_fail(make_canvas("Old.ramifex"));
  auto moved = move_canvas(canvas, "a/b");
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error(), model::CoreError::message(std::string(NAME_SEPARATOR)));
}

TEST_F(MoveCanvasTest, ACanvasOpenedThroughALinkMovesBesideTheRealFolder) {
  fs::create_directory(dir_ / "real");
  make_canvas("real/Old.ramifex");
  fs::create_symlink(dir_ / "real" / "Old.ramifex", dir_ / "Link.ramifex");
  model::Canvas canvas = ramifex::testing::open_or_fail(dir_ / "Link.ramifex");
  auto moved = move_canvas(canvas, "New");
  ASSERT_TRUE(moved.has_value());
  const fs::path real = fs::canonical(dir_ / "real");
  EXPECT_EQ(moved->old_path, real / "Old.ramifex");
  EXPECT_EQ(moved->new_path, real / "New.ramifex");
  EXPECT_TRUE(fs::is_directory(real / "New.ramifex"));
}

TEST_F(MoveCanvasTest, AVanishedFolderIsAnIoError) {
  model::Canvas canvas = ramifex::testing::open_or_fail(make_canvas("Old.ramifex"));
  fs::remove_all(canvas.path);
  auto moved = move_canvas(canvas, "New");
  ASSERT_FALSE(moved.has_value());
  EXPECT_TRUE(std::holds_alternative<model::CoreError::Io>(moved.error().value));
}

TEST_F(MoveCanvasTest, AManifestThatCannotBeSavedDoesNotUndoTheMove) {
  model::Canvas canvas = ramifex::testing::open_or_fail(make_canvas("Old.ramifex"));
  // A manifest that is a folder cannot be replaced by a file.
  fs::remove(canvas.path / "ramifex.json");
  ramifex::testing::write_file(canvas.path / "ramifex.json" / "inside", "x");
  ::testing::internal::CaptureStderr();
  auto moved = move_canvas(canvas, "New");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(canvas.manifest.name, "New");
  EXPECT_TRUE(err.starts_with("ramifex: moved canvas but could not save its manifest: io: "))
      << err;
}

TEST(CheckMoveTarget, TheRootHasNoParentFolder) {
  auto target = check_move_target("/", "x");
  ASSERT_FALSE(target.has_value());
  EXPECT_EQ(target.error(), model::CoreError::message(std::string(NO_PARENT_FOLDER)));
}

}  // namespace
}  // namespace ramifex::store

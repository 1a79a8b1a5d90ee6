#include "core/store/manifest_file.hpp"

#include <gtest/gtest.h>

#include "core/json/decode.hpp"
#include "core/model/ids.hpp"
#include "core/store/thread_windows.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

using ramifex::testing::read_file;
using ramifex::testing::TempDir;

model::ThreadUi window(std::string color) {
  model::ThreadUi ui;
  ui.color = std::move(color);
  return ui;
}

TEST(ManifestFile, WritesPresentValuesOnlyAndWindowsInIdOrder) {
  model::Manifest manifest;
  manifest.name = "Ideas";
  manifest.thread_order = {"t_bbbbbbbbbbbb", "t_aaaaaaaaaaaa"};
  model::ThreadUi framed = window("#27ae60");
  framed.collapsed = true;
  framed.group = "k_aaaaaaaaaaaa";
  framed.x = -5;
  framed.y = 0;
  framed.w = 300;
  framed.h = 200;
  manifest.ui = {{"t_bbbbbbbbbbbb", window("#2f80ed")}, {"t_aaaaaaaaaaaa", framed}};
  EXPECT_EQ(manifest_file_text(manifest),
            "{\n"
            "  \"format\": 2,\n"
            "  \"name\": \"Ideas\",\n"
            "  \"threadOrder\": [\n"
            "    \"t_bbbbbbbbbbbb\",\n"
            "    \"t_aaaaaaaaaaaa\"\n"
            "  ],\n"
            "  \"ui\": {\n"
            "    \"t_aaaaaaaaaaaa\": {\n"
            "      \"color\": \"#27ae60\",\n"
            "      \"collapsed\": true,\n"
            "      \"group\": \"k_aaaaaaaaaaaa\",\n"
            "      \"x\": -5,\n"
            "      \"y\": 0,\n"
            "      \"w\": 300,\n"
            "      \"h\": 200\n"
            "    },\n"
            "    \"t_bbbbbbbbbbbb\": {\n"
            "      \"color\": \"#2f80ed\",\n"
            "      \"collapsed\": false\n"
            "    }\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(manifest_file_text(model::Manifest{2, "", {}, {}}),
            "{\n  \"format\": 2,\n  \"name\": \"\",\n  \"threadOrder\": [],\n  \"ui\": {}\n}\n");
}

TEST(ManifestFile, WindowNumbersAreReadLeniently) {
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"10.5", 11},          {"-10.5", -11},       {"10.49", 10},        {"7", 7},
      {"-7", -7},            {"2147483647", 2147483647},                 {"-2147483648", -2147483648},
      {"2147483647.4", 2147483647},                {"2147483648", std::nullopt},
      {"3000000000", std::nullopt},                {"-2147483648.5", std::nullopt},
      {"1e300", std::nullopt}, {"\"12\"", std::nullopt},                  {"null", std::nullopt},
      {"true", std::nullopt},  {"[1]", std::nullopt}, {"{}", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    auto ui = json::decode<model::ThreadUi>(R"({"color":"#2f80ed","collapsed":false,"x":)" +
                                            value + "}");
    ASSERT_TRUE(ui.has_value()) << ui.error().text();
    EXPECT_EQ(ui->x, expected);
    EXPECT_FALSE(ui->y);
  }
}

TEST(ManifestFile, ReaderTable) {
  struct Case {
    std::string text;
    std::string error;  // empty when the text reads
  };
  const std::vector<Case> cases = {
      {R"({"format":1,"name":"n","threadOrder":[],"ui":{},"comment":"extra"})", ""},
      {R"({"format":2,"name":"n","threadOrder":[]})", "missing field `ui` at line 1 column 40"},
      {R"({"format":2,"format":2,"name":"n","threadOrder":[],"ui":{}})",
       "duplicate field `format` at line 1 column 20"},
      {R"({"format":-1,"name":"n","threadOrder":[],"ui":{}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {R"({"format":2,"name":"n","threadOrder":[],"ui":{"t_aaaaaaaaaaaa":{"color":"#fff"}}})",
       "missing field `collapsed` at line 1 column 79"},
      {R"({"format":2,"name":"n","threadOrder":[],"ui":{"t_aaaaaaaaaaaa":{"color":"a","color":"b","collapsed":true}}})",
       "duplicate field `color` at line 1 column 83"},
      {R"([2,"n",[],{}])", ""},
      {R"([2,"n",[]])", "invalid length 3, expected struct Manifest with 4 elements at line 1 column 10"},
      {R"({"format":2,"name":"n","threadOrder":[],"ui":{"t_aaaaaaaaaaaa":["#fff",false,null,"x",1.5,null,3]}})",
       ""},
      {R"({"format":2,"name":"n","threadOrder":[],"ui":{"t_aaaaaaaaaaaa":["#fff",false,null,1,2,3]}})",
       "invalid length 6, expected struct ThreadUi with 7 elements at line 1 column 88"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto manifest = json::decode<model::Manifest>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(manifest.has_value()) << manifest.error().text();
    } else {
      ASSERT_FALSE(manifest.has_value());
      EXPECT_EQ(manifest.error().text(), c.error);
    }
  }
}

TEST(ManifestFile, ARepeatedWindowIdKeepsTheLaterWindow) {
  auto manifest = json::decode<model::Manifest>(
      R"({"format":2,"name":"n","threadOrder":[],"ui":{)"
      R"("t_aaaaaaaaaaaa":{"color":"#111111","collapsed":false},)"
      R"("t_aaaaaaaaaaaa":{"color":"#222222","collapsed":true,"group":null,"w":5}}})");
  ASSERT_TRUE(manifest.has_value());
  model::ThreadUi expected = window("#222222");
  expected.collapsed = true;
  expected.w = 5;
  EXPECT_EQ(manifest->ui.at("t_aaaaaaaaaaaa"), expected);
}

TEST(ThreadWindows, ColoursFollowThePaletteByTheNumberOfListedThreads) {
  model::Canvas canvas;
  canvas.manifest.thread_order = {"t_xxxxxxxxxxx1", "t_xxxxxxxxxxx2"};
  std::string third = add_thread(canvas, "n", "m:x", std::nullopt, {});
  EXPECT_EQ(canvas.manifest.ui.at(third).color, "#f2994a");
  for (int i = 0; i < 5; ++i) add_thread(canvas, "n", "m:x", std::nullopt, {});
  std::string ninth = add_thread(canvas, "n", "m:x", std::nullopt, {});
  EXPECT_EQ(canvas.manifest.thread_order.size(), 9u);
  EXPECT_EQ(canvas.manifest.ui.at(ninth), window("#2f80ed"));
  EXPECT_EQ(canvas.manifest.thread_order.back(), ninth);

  const model::Thread& thread = canvas.threads.at(ninth);
  EXPECT_EQ(thread.id, ninth);
  EXPECT_TRUE(model::is_valid_id(ninth, 't'));
  EXPECT_EQ(thread.model, "m:x");
  EXPECT_FALSE(thread.parent);
  EXPECT_FALSE(thread.named_by_user);
}

class ThreadFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas_.path = dir_.path();
    first_ = add_thread(canvas_, "a", "m:x", std::nullopt, {});
    second_ = add_thread(canvas_, "b", "m:x", std::nullopt, {});
  }
  TempDir dir_;
  model::Canvas canvas_;
  std::string first_;
  std::string second_;
};

TEST_F(ThreadFramesTest, NothingToSetWritesNothing) {
  EXPECT_TRUE(set_thread_frames(canvas_, {}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ramifex.json"));
}

TEST_F(ThreadFramesTest, EveryItemIsCheckedBeforeAnyWindowChanges) {
  const model::Manifest before = canvas_.manifest;
  auto result = set_thread_frames(canvas_, {{first_, {1, 2, 3, 4}}, {second_, {1, 2, 3, 0}}});
  EXPECT_EQ(result.error(), model::CoreError::message("A window needs a size."));
  result = set_thread_frames(canvas_, {{"t_nowindow0000", {1, 2, 3, 4}}, {first_, {1, 2, 0, 4}}});
  EXPECT_EQ(result.error(), model::CoreError::message("No such thread: t_nowindow0000"));
  EXPECT_EQ(canvas_.manifest, before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ramifex.json"));
}

TEST_F(ThreadFramesTest, FramesAreSetInOrderAndSaved) {
  ASSERT_TRUE(set_thread_frames(
      canvas_, {{first_, {-10, -20, 300, 200}}, {second_, {1, 1, 1, 1}}, {first_, {5, 6, 7, 8}}}));
  const model::ThreadUi& ui = canvas_.manifest.ui.at(first_);
  EXPECT_EQ(std::tuple(ui.x, ui.y, ui.w, ui.h),
            std::tuple(std::optional(5), std::optional(6), std::optional(7), std::optional(8)));
  auto saved = json::decode<model::Manifest>(read_file(dir_ / "ramifex.json"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, canvas_.manifest);
}

TEST_F(ThreadFramesTest, AFailedSaveKeepsTheNewFramesInMemory) {
  ramifex::testing::write_file(dir_ / "ramifex.json" / "inside", "x");
  auto result = set_thread_frames(canvas_, {{first_, {1, 2, 3, 4}}});
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(std::holds_alternative<model::CoreError::Io>(result.error().value));
  EXPECT_EQ(canvas_.manifest.ui.at(first_).w, 3);
}

TEST(CreateRootThread, ABlankModelIsRefused) {
  model::Canvas canvas;
  for (std::string_view blank : {"", "   ", "\u3000\t"}) {
    auto id = create_root_thread(canvas, blank, "name");
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error(), model::CoreError::message("A model is required."));
  }
  EXPECT_TRUE(canvas.threads.empty());
  EXPECT_TRUE(canvas.manifest.thread_order.empty());
}

TEST(CreateRootThread, KeepsTheModelReferenceAsGivenAndSavesAtOnce) {
  TempDir dir;
  model::Canvas canvas;
  canvas.path = dir.path();
  auto id = create_root_thread(canvas, "  anthropic:claude ", "Plan");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(canvas.threads.at(*id).model, "  anthropic:claude ");
  EXPECT_EQ(canvas.threads.at(*id).name, "Plan");
  EXPECT_TRUE(std::filesystem::exists(dir / "threads" / (*id + ".md")));
  auto saved = json::decode<model::Manifest>(read_file(dir / "ramifex.json"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->thread_order, std::vector{*id});
}

}  // namespace
}  // namespace ramifex::store

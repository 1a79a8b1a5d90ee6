// The canvas commands through the real window's transport, on a fresh data folder: decoding
// sentences, the canvas folder, untitled canvases, opening through "ramifex.json", the
// transport's raw bytes and lone surrogates, a view too large for one script, and the page
// making a canvas with its own button.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/shell/bridge_protocol.hpp"
#include "tests/e2e/e2e_session.hpp"
#include "tests/support/canvas_folder_builder.hpp"

namespace ramifex::testing {
namespace {

namespace fs = std::filesystem;

class CanvasCommands : public SharedAppTest {};

TEST_F(CanvasCommands, AFreshDataFolderCreatesAndOpensCanvases) {
  auto missing = app_->invoke("canvas_open");
  EXPECT_EQ(missing["ok"], false);
  EXPECT_EQ(missing["error"], "invalid args `path` for command `canvas_open`: command canvas_open missing required key path");

  TempDir canvases;
  auto settings = app_->invoke("canvas_folder_set", {{"path", canvases.path().string()}});
  ASSERT_EQ(settings["ok"], true) << settings.dump();
  EXPECT_EQ(settings["value"],
            (nlohmann::json{{"titleModel", nullptr}, {"theme", "auto"}, {"canvasFolder", canvases.path().string()}}));

  auto first = app_->invoke("canvas_create_untitled");
  ASSERT_EQ(first["ok"], true) << first.dump();
  EXPECT_EQ(first["value"]["name"], "Untitled");
  auto second = app_->invoke("canvas_create_untitled");
  ASSERT_EQ(second["ok"], true) << second.dump();
  EXPECT_EQ(second["value"]["name"], "Untitled 2");

  auto opened = app_->invoke("canvas_open", {{"path", (canvases.path() / "Untitled.ramifex" / "ramifex.json").string()}});
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  EXPECT_EQ(opened["value"]["name"], "Untitled");

  // The page's own "New canvas…" goes through the same commands and shows the new canvas.
  app_->click(".start-primary");
  EXPECT_EQ(app_->wait_for("const t = document.querySelector('.canvas-title-button'); return t && t.getAttribute('aria-label');"),
            "Untitled 3");
  EXPECT_TRUE(fs::is_regular_file(canvases.path() / "Untitled 3.ramifex" / "ramifex.json"));
  app_->save_screenshot("canvas-created-untitled");
}

TEST_F(CanvasCommands, TheTransportAnswersRawBytesAndLoneSurrogates) {
  auto bytes = app_->invoke_expression("canvas_open", "new Uint8Array([1, 2, 3])");
  EXPECT_EQ(bytes["error"],
            "invalid args `path` for command `canvas_open`: command canvas_open expected a value for key path but "
            "the IPC call used a bytes payload");
  auto cut = app_->invoke_expression("canvas_open", R"({ path: "/nowhere/\ud83d" })");
  EXPECT_EQ(cut["error"], "\xEF\xBF\xBD isn't a Ramifex canvas.");
}

// A block of three pieces' worth, with characters of every UTF-8 length, quotes and
// backslashes, reaches the page in pieces and comes back whole.
TEST_F(CanvasCommands, AViewTooLargeForOneScriptArrivesWhole) {
  std::string text;
  for (int row = 0; text.size() < 2 * shell::kHeldPieceBytes + 1000; ++row) {
    text += fmt::format("Row {}: caf\u00e9, \u6f22\u5b57 and \U0001F333 say \"it's\" \\ back.\n", row);
  }
  text += "The end.";
  TempDir canvases;
  const fs::path folder = canvases.path() / "Large.ramifex";
  ThreadFiles thread{thread_id("large"), {block_id("b1")}};
  std::string md = thread.md_text();
  md.replace(md.find("text of " + block_id("b1")), ("text of " + block_id("b1")).size(), text);
  CanvasFolderBuilder(folder).name("Large").thread(thread).file("threads/" + thread.id + ".md", md).write();

  auto opened = app_->invoke("canvas_open", {{"path", folder.string()}});
  ASSERT_EQ(opened["ok"], true) << opened.dump().substr(0, 2000);
  const auto& block = opened["value"]["data"]["threads"][thread.id]["messages"][0]["blocks"][0];
  EXPECT_EQ(block["id"], block_id("b1"));
  EXPECT_TRUE(block["md"] == text) << "arrived " << block["md"].dump().size() << " bytes, starting "
                                   << block["md"].dump().substr(0, 200);
}

}  // namespace
}  // namespace ramifex::testing

/*
 * Runs the steps behind a drop directly, without the import machinery: validating the target,
 * staging an item, making an empty or a seeded thread, and turning plain text into blocks. Tests
 * that save use a DropCanvas, whose folder exists on disk, and check both the canvas in memory and
 * the files written. Refusals are compared as whole error values, so their wording is part of what
 * is fixed here.
 */
#include "core/engine/drop_target.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/model/ids.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::engine {
namespace {

using namespace ramifex::testing;

const std::string kHereThread = "t_here00000000";

// A canvas of one thread in a real folder, so that every save goes to disk.
struct DropCanvas {
  DropCanvas() {
    // The threads folder is made up front, but no ramifex.json is written. One found later must
    // come from the call under test.
    std::filesystem::create_directories(dir / "C.ramifex" / "threads");
    canvas.path = dir / "C.ramifex";
    canvas.manifest.name = "C";
    add(canvas, thread(kHereThread, "Here"));
  }
  std::filesystem::path notes_file(const std::string& id) const {
    return canvas.path / "threads" / (id + ".json");
  }

  TempDir dir;
  model::Canvas canvas;
};

TEST(ValidateDropTarget, AcceptsWhatCanBeCarriedOut) {
  model::ThreadMap threads;
  threads.emplace(kHereThread, thread(kHereThread, "Here"));
  // A thread target must name an existing thread, and a new thread with a frame needs both sides
  // above zero: 1 by 1 passes, while a width of 0 or a height of -1 is refused. Having no frame at
  // all is fine, and the drop mode makes no difference.
  const struct {
    DropTarget target;
    std::expected<void, std::string> expected;
  } cases[] = {
      {{DropTarget::Rail{}}, {}},
      {{DropTarget::Thread{kHereThread}}, {}},
      {{DropTarget::Thread{"t_gone00000000"}}, std::unexpected("No such thread: t_gone00000000")},
      {{DropTarget::NewThread{std::nullopt, DropMode::WorkFromText}}, {}},
      {{DropTarget::NewThread{store::Frame{0, 0, 1, 1}, DropMode::Context}}, {}},
      {{DropTarget::NewThread{store::Frame{5, 5, 0, 300}, DropMode::Context}},
       std::unexpected("A window needs a size.")},
      {{DropTarget::NewThread{store::Frame{5, 5, 300, -1}, DropMode::WorkFromText}},
       std::unexpected("A window needs a size.")},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_drop_target(threads, c.target), c.expected);
}

TEST(StageAttachment, AnEqualItemIsStagedOnceAndTheThreadIsSavedEachTime) {
  DropCanvas d;
  // Starts at format 1 to show that staging raises the manifest to 2 and writes it out.
  d.canvas.manifest.format = 1;
  const model::Attached file = attached_file("a-0123456789abcdef", "notes.md");
  ASSERT_TRUE(stage_attachment(d.canvas, kHereThread, file).has_value());
  EXPECT_EQ(d.canvas.manifest.format, 2u);
  EXPECT_TRUE(std::filesystem::exists(d.canvas.path / "ramifex.json"));
  // With the file from the first call deleted, whatever is read at the end must have been written
  // by a later one.
  std::filesystem::remove(d.notes_file(kHereThread));
  ASSERT_TRUE(stage_attachment(d.canvas, kHereThread, file).has_value());
  // Items are equal only if both id and name match, so the same content under another name is
  // staged beside the first.
  ASSERT_TRUE(stage_attachment(d.canvas, kHereThread, attached_file("a-0123456789abcdef", "other.md")).has_value());
  EXPECT_EQ(d.canvas.threads.at(kHereThread).notes.staged,
            (std::vector<model::Attached>{file, attached_file("a-0123456789abcdef", "other.md")}));
  EXPECT_NE(read_file(d.notes_file(kHereThread)).find("other.md"), std::string::npos);

  EXPECT_EQ(stage_attachment(d.canvas, "t_gone00000000", file),
            std::unexpected(model::CoreError::message("No such thread: t_gone00000000")));
}

TEST(CreateDropThread, AnEmptyRootThreadAtTheFrame) {
  DropCanvas d;
  auto id = create_drop_thread(d.canvas, "test:model", "Documents", store::Frame{10, 20, 300, 400});
  ASSERT_TRUE(id.has_value());
  const model::Thread& made = d.canvas.threads.at(*id);
  EXPECT_EQ(made.name, "Documents");
  EXPECT_TRUE(made.messages.empty());
  // The returned id is the key of the new thread in both threads and manifest.ui; 300 is the
  // frame's third value, its width.
  EXPECT_EQ(d.canvas.manifest.ui.at(*id).w, 300);
  EXPECT_TRUE(std::filesystem::exists(d.notes_file(*id)));
  // A model of nothing but spaces is refused like a missing one.
  EXPECT_EQ(create_drop_thread(d.canvas, "  ", "X", std::nullopt),
            std::unexpected(model::CoreError::message("A model is required.")));
}

TEST(CreateSeededThread, MarkdownIsSplitIntoBlocksAndTheItemBecomesTheDocument) {
  DropCanvas d;
  d.canvas.manifest.format = 1;
  const model::Attached file = attached_file("a-0123456789abcdef", "plan.md");
  // The text is read as Markdown here, so the heading and the two list items become three blocks,
  // although no blank line separates the items.
  auto id = create_seeded_thread(d.canvas, "test:model", "plan", file, "# Plan\n\n- one\n- two\n", false,
                                 store::Frame{1, 2, 30, 40});
  ASSERT_TRUE(id.has_value());
  const model::Thread& made = d.canvas.threads.at(*id);
  EXPECT_EQ(made.name, "plan");
  ASSERT_EQ(made.messages.size(), 1u);
  const model::Message& first = made.messages[0];
  EXPECT_EQ(first.role, model::MessageRole::Document);
  EXPECT_TRUE(model::is_valid_id(first.id, model::MESSAGE_PREFIX));
  std::vector<std::string> mds;
  for (const model::Block& b : first.blocks) mds.push_back(b.md);
  EXPECT_EQ(mds, (std::vector<std::string>{"# Plan", "- one", "- two"}));
  // The source file is recorded under the id of the document message, which ties the message to
  // the attachment it came from.
  EXPECT_EQ(made.notes.documents.at(first.id), file);
  EXPECT_EQ(d.canvas.manifest.format, 2u);
  EXPECT_EQ(d.canvas.manifest.ui.at(*id).h, 40);
  EXPECT_TRUE(std::filesystem::exists(d.canvas.path / "threads" / (*id + ".md")));

  EXPECT_EQ(create_seeded_thread(d.canvas, " \t", "x", file, "text", false, std::nullopt),
            std::unexpected(model::CoreError::message("A model is required.")));
}

TEST(PlainTextBlocks, ShownLiterally) {
  // Punctuation is escaped with a backslash and a line break becomes two spaces and a newline, the
  // Markdown hard break, so the text looks as it was typed. Blank lines, even ones holding only
  // spaces, separate blocks, and \r\n counts as one line end while a lone \r is kept. The row
  // starting with "!" holds the first and last character of each of the four ASCII punctuation
  // ranges, to catch a range that is off by one.
  const struct {
    std::string_view text;
    std::vector<std::string> blocks;
  } cases[] = {
      {"x*y\n(z)\n", {"x\\*y  \n\\(z\\)"}},
      {"one\ntwo\nthree", {"one  \ntwo  \nthree"}},
      {"a\r\nb\r\n\r\n  \nc\n", {"a  \nb", "c"}},
      {"!/:@[`{~ 0 A é\n", {"\\!\\/\\:\\@\\[\\`\\{\\~ 0 A é"}},
      {"\n\n", {}},
      {"lone\r", {"lone\r"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> mds;
    for (const model::Block& b : plain_text_blocks(c.text)) {
      // Plain text has no nesting, so its blocks stay at depth 0, and each still gets an id of the
      // usual form.
      EXPECT_EQ(b.depth, 0);
      EXPECT_TRUE(model::is_valid_id(b.id, model::BLOCK_PREFIX));
      mds.push_back(b.md);
    }
    EXPECT_EQ(mds, c.blocks) << c.text;
  }
}

TEST(NameWithoutExtension, CutsAtTheLastDot) {
  EXPECT_EQ(name_without_extension("report.final.pdf"), "report.final");
  EXPECT_EQ(name_without_extension("notes.md"), "notes");
  EXPECT_EQ(name_without_extension("README"), "README");
}

}  // namespace
}  // namespace ramifex::engine

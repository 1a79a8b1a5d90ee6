// Imports read through the real extraction child: the application's own executable in its
// second role. Alone in its process because the helper command is process-wide.
#include <gtest/gtest.h>

#include "core/attachments/extract_helper.hpp"
#include "core/engine/file_import.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/import_drop.hpp"

namespace ramifex::engine {
namespace {

using namespace ramifex::testing;

TEST(ImportThroughTheChild, MarkdownAndTextSeedTheirThreads) {
  // The command has to be stored before the first read, since the real tools start the child with
  // it.
  ASSERT_TRUE(attachments::store_helper_command({RAMIFEX_EXE, {}, {}}));
  EngineFixture f{model::Canvas{}};
  ImportReaders readers(ReaderBounds{2, 2}, real_read_tools());
  write_file(f.dir / "in" / "plan.md", "# Plan\n\n- first\n- second\n");
  write_file(f.dir / "in" / "notes.txt", "a+b\nc\n");
  const FilingPlan seed{FilingPlan::Seed{std::nullopt}};
  ASSERT_TRUE(drop_files(f, readers, {{f.dir / "in" / "plan.md", seed}, {f.dir / "in" / "notes.txt", seed}})
                  .join()
                  .has_value());

  std::vector<std::vector<std::string>> blocks;
  // Each seeded thread shows up as a focus_thread call, and the calls come in drop order, so
  // blocks[0] belongs to plan.md.
  for (const SinkCall& call : f.sink->calls()) {
    if (call.op != "focus_thread") continue;
    const model::Thread made = f.thread(call.thread_id);
    ASSERT_EQ(made.messages.size(), 1u);
    std::vector<std::string> mds;
    for (const model::Block& b : made.messages[0].blocks) mds.push_back(b.md);
    blocks.push_back(mds);
  }
  // The heading and each list item become blocks of their own. The text file becomes one block in
  // which "+" is escaped and the line break gets two spaces before it, so that Markdown shows it
  // as typed.
  EXPECT_EQ(blocks, (std::vector<std::vector<std::string>>{{"# Plan", "- first", "- second"}, {"a\\+b  \nc"}}));
  const model::Canvas now = *f.engine->canvas->lock();
  ASSERT_EQ(now.attachments.size(), 2u);
  EXPECT_EQ(now.attachments[0].text, model::TextStatus::ok());
  // The escapes belong to the thread only; text.md keeps the extracted text as it was.
  EXPECT_EQ(read_file(f.folder / "attachments" / now.attachments[1].id / "text.md"), "a+b\nc\n");
}

}  // namespace
}  // namespace ramifex::engine

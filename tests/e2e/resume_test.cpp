// The restart into an update seen from the new process: a place saved for this version before
// launch brings back its canvas, its drafts and its comment editor, and is used up.
#include <gtest/gtest.h>

#include "app/update/resume_state.hpp"
#include "tests/e2e/e2e_session.hpp"
#include "tests/support/canvas_folder_builder.hpp"

namespace ramifex::testing {
namespace {

namespace fs = std::filesystem;

// Starts its own AppDriver instead of using the shared fixture, because resume.json has to be on
// disk before launch.
TEST(ResumeAfterUpdate, APlaceSavedForThisVersionReopensItsCanvasWithItsDrafts) {
  TempDir canvases;
  const fs::path folder = canvases.path() / "Plans.ramifex";
  // One id ties the parts together: the thread in the canvas folder, the key of the draft and the
  // anchor of the comment editor. If they differed, the draft and the editor would belong to a
  // thread the canvas lacks.
  const std::string thread = thread_id("plans");
  CanvasFolderBuilder(folder)
      .name("Plans")
      .thread({.id = thread, .block_ids = {block_id("one")}, .parent = std::nullopt, .notes = {}})
      .write();

  AppDriver app;
  const fs::path resume_file = app.data_dir() / "app.ramifex.desktop" / "resume.json";
  // The version is the one this test was built with, and canvas_path is the folder written above,
  // so the place matches both the program and a canvas that exists.
  write_file(resume_file, app::resume_file_text(app::ResumeState{
                              .for_version = RAMIFEX_APP_VERSION,
                              .canvas_path = folder.string(),
                              .drafts = {{thread, "Half a thought, kept across the update"}},
                              .commenting = model::Anchor{thread, block_id("one")},
                          }));
  app.launch();

  // The title shows that the canvas is open; the store is read once, without waiting, right after
  // it.
  EXPECT_EQ(app.wait_for("const t = document.querySelector('.canvas-title-text'); return t && t.textContent;"), "Plans");
  const auto kept = app.run(R"js(
const state = window.__ramifexTest.store.getState();
return { drafts: state.drafts, commenting: state.commenting };
)js");
  EXPECT_EQ(kept["drafts"], (nlohmann::json{{thread, "Half a thought, kept across the update"}}));
  EXPECT_EQ(kept["commenting"], (nlohmann::json{{"threadId", thread}, {"blockId", block_id("one")}}));
  EXPECT_FALSE(fs::exists(resume_file)) << "the place is handed out once";
  // A further take finds nothing, in memory as well as on disk.
  EXPECT_EQ(app.invoke("resume_take")["value"], nullptr);
  app.save_screenshot("canvas-reopened-by-resume");
}

}  // namespace
}  // namespace ramifex::testing

// A file dropped on the shelf of a new canvas through the real window's transport: registered
// at once, read by the application's own extraction child, and filed on the shelf.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.hpp"

namespace ramifex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each step hangs on the page's own event log: a listener collects canvas views in
// window.__changed, and the test compares the first view (import pending) with a later one (import
// filed).
class Imports : public SharedAppTest {};

TEST_F(Imports, AMarkdownFileOnTheShelfIsReadAndFiled) {
  TempDir canvases;
  ASSERT_EQ(app_->invoke("canvas_folder_set", {{"path", canvases.path().string()}})["ok"], true);
  auto created = app_->invoke("canvas_create_untitled");
  ASSERT_EQ(created["ok"], true) << created.dump();
  // The script calls done only once listen() has resolved, so the listener is in place before the
  // import starts. Without that wait the first view could be missed, and index 0 below would hold
  // a later one.
  ASSERT_EQ(app_->run_async(R"js(
const done = arguments[arguments.length - 1];
window.__changed = [];
window.__ramifexTest.bridge.listen("canvas:changed", (view) => window.__changed.push(view)).then(() => done(true));
)js"),
            true);

  const std::string content = "# Notes\n\nFirst *idea*, then a second one.\n";
  const fs::path file = canvases.path() / "notes.md";
  write_file(file, content);
  auto imported = app_->invoke("attachments_import",
                               {{"paths", json::array({file.string()})}, {"target", {{"kind", "rail"}}}});
  ASSERT_EQ(imported["ok"], true) << imported.dump();
  EXPECT_EQ(imported["value"]["threadId"], nullptr);
  EXPECT_EQ(imported["value"]["notices"], json::array());
  EXPECT_EQ(app_->run("return window.__changed[0].imports;"),
            (json::array({{{"ticket", "i_000000000000"}, {"name", "notes.md"}, {"kind", "markdown"}, {"threadId", nullptr}}})));

  // Looks at the newest view only and yields null until imports is empty and the shelf holds one
  // item, so views in between don't count.
  const json filed = app_->wait_for(R"js(
const view = window.__changed[window.__changed.length - 1];
return view.imports.length === 0 && view.data.shelf.length === 1 ? view : null;
)js");
  ASSERT_TRUE(filed.is_object());
  EXPECT_EQ(filed["data"]["shelf"][0]["kind"], "file");
  ASSERT_EQ(filed["data"]["attachments"].size(), 1u);
  const json attachment = filed["data"]["attachments"][0];
  EXPECT_EQ(attachment["name"], "notes.md");
  EXPECT_EQ(attachment["text"], (json{{"status", "ok"}}));
  // The shelf entry carries no name or text of its own here; it points at the attachment by id,
  // and the same id fetches the text, which must match to the last newline.
  EXPECT_EQ(filed["data"]["shelf"][0]["file"], attachment["id"]);
  EXPECT_EQ(app_->invoke("attachment_text", {{"id", attachment["id"]}})["value"], content);
  app_->save_screenshot("import-on-shelf");
}

}  // namespace
}  // namespace ramifex::testing

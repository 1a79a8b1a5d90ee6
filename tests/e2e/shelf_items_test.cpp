// The shelf's items on a canvas written to disk, in the real window: a block pressed and moved
// by the desktop's own pointer (a short move is a click that expands its collapsed source
// window and flashes the block; a longer one drags it onto another window, which stages it),
// files opened and shown in their folder by the desktop's handlers, and a file gone from disk.
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "tests/e2e/desktop_pointer.hpp"
#include "tests/e2e/e2e_session.hpp"
#include "tests/e2e/recording_handler.hpp"
#include "tests/support/canvas_folder_builder.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_file_manager.hpp"

namespace ramifex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSource = thread_id("source");
const std::string kTarget = thread_id("target");
const std::string kBlock = block_id("lisbon");

// A thread's text file: its name, and one message of one block when a block is given.
std::string thread_md(const std::string& id, const std::string& name, const std::string& block = "",
                      const std::string& text = "") {
  std::string md = fmt::format(
      "---\nid: \"{}\"\nname: \"{}\"\ndescription: \"\"\nmodel: \"echo:test\"\ncreated: \"2026-03-01T09:30:00Z\"\n---\n", id,
      name);
  if (!block.empty()) {
    md += fmt::format("\n<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->\n### You\n\n<!-- rx:b {} 0 -->\n{}\n",
                      block, text);
  }
  return md;
}

class ShelfItems : public ::testing::Test {
 protected:
  // The desktop's handlers must be in place before the application reads them.
  static void SetUpTestSuite() {
    app_ = new AppDriver();
    opened_ = new fs::path(install_recording_handler(*app_, {"text/markdown"}, "%f"));
    app_->launch();
  }
  static void TearDownTestSuite() {
    delete app_;
    delete opened_;
    app_ = nullptr;
    opened_ = nullptr;
  }

  // A canvas of two windows side by side, the left one collapsed, whose block is on the shelf
  // with a markdown file and an HTML file; opened with the shelf shown.
  void SetUp() override {
    fs::remove(*opened_);
    folder_ = files_.path() / "Trip.ramifex";
    const std::string ui = fmt::format(
        R"("{}":{{"color":"#3366ff","collapsed":true,"x":40,"y":40,"w":420,"h":320}},)"
        R"("{}":{{"color":"#999999","collapsed":false,"x":520,"y":40,"w":420,"h":320}})",
        kSource, kTarget);
    CanvasFolderBuilder(folder_)
        .thread({kSource, {}, std::nullopt, ""})
        .thread({kTarget, {}, std::nullopt, ""})
        .file(fmt::format("threads/{}.md", kSource),
              thread_md(kSource, "Where to go", kBlock, "Lisbon first, then the coast road south."))
        .file(fmt::format("threads/{}.md", kTarget), thread_md(kTarget, "Budget"))
        .file("ramifex.json", fmt::format(R"({{"format":2,"name":"Trip","threadOrder":["{}","{}"],"ui":{{{}}}}})",
                                          kSource, kTarget, ui))
        .write();
    list_ = files_.path() / "packing list.md";
    write_file(list_, "# Packing\n\n- boots\n- a map of the coast\n");
    guide_ = files_.path() / "guide.html";
    write_file(guide_, "<!doctype html><title>Guide</title><p>Lisbon.</p>");

    auto opened = app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      const { store, bridge } = window.__ramifexTest;
      (async () => {
        store.getState().setBanner(null);
        store.getState().openCanvas(await bridge.invoke("canvas_open", { path: arguments[0] }));
        store.getState().setView(await bridge.invoke("shelf_extract", { anchor: { threadId: arguments[1], blockId: arguments[2] } }));
        const imported = await bridge.invoke("attachments_import", { paths: arguments[3], target: { kind: "rail" } });
        store.getState().setView(imported.view);
        store.getState().setRailOpen(true);
        return true;
      })().then(done, (error) => done(String(error)));
    )js",
                                  json::array({folder_.string(), kSource, kBlock, json::array({list_.string(), guide_.string()})}));
    ASSERT_EQ(opened, true) << opened.dump();
    ASSERT_EQ(app_->wait_for(std::string("const view = ") + kStore + R"js(.view;
      const shelf = document.querySelector("aside.shelf");
      return view.imports.length === 0 && document.querySelectorAll(".shelf-item:not(.pending)").length === 3 &&
             getComputedStyle(shelf).opacity === "1" && shelf.getBoundingClientRect().right === innerWidth;
    )js"),
              true);
  }

  // The shelf item of the attachment named `name`.
  std::string item_of(const std::string& name) {
    return app_->run(std::string("const view = ") + kStore + R"js(.view;
      const file = view.data.attachments.find((meta) => meta.name === arguments[0]);
      return view.data.shelf.find((item) => item.file === file.id).id;
    )js",
                     json::array({name}));
  }

  std::string attachment_of(const std::string& name) {
    return app_->run(std::string("return ") + kStore + ".view.data.attachments.find((meta) => meta.name === arguments[0]).id;",
                     json::array({name}));
  }

  // The screen point of an element's centre, moved by (dx, dy).
  Point on_screen(const std::string& css, int dx = 0, int dy = 0) {
    json centre = app_->run(R"js(
      const box = document.querySelector(arguments[0]).getBoundingClientRect();
      return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
    )js",
                            json::array({css}));
    return {origin_.x + centre[0].get<int>() + dx, origin_.y + centre[1].get<int>() + dy};
  }

  static inline AppDriver* app_ = nullptr;
  static inline fs::path* opened_ = nullptr;  // what the recording handler was given
  TempDir files_;
  fs::path folder_;
  fs::path list_;
  fs::path guide_;
  Point origin_{0, 0};
};

TEST_F(ShelfItems, ABlockMovedThreePixelsShowsItsSourceAndFourPixelsDragsIt) {
  DesktopPointer pointer;
  origin_ = page_origin(*app_, pointer);
  // Every flash of a block, however short.
  app_->run(R"js(
    window.__flashes = [];
    window.__flashWatch = new MutationObserver((changes) => {
      for (const change of changes)
        if (change.target.classList.contains("flash") && !(change.oldValue ?? "").split(" ").includes("flash"))
          window.__flashes.push(change.target.getAttribute("data-block-id"));
    });
    window.__flashWatch.observe(document.body, { attributes: true, attributeFilter: ["class"], attributeOldValue: true, subtree: true });
  )js");
  const std::string block = "[data-rail-item] button.shelf-item-main";
  const std::string drag_shows =
      "[document.querySelector('.rail-ghost') !== null, document.body.classList.contains('rail-dragging')]";

  // Three pixels: still a click, which expands the collapsed source and flashes the block.
  const Point press = on_screen(block);
  pointer.move_to(press.x, press.y);
  pointer.press();
  pointer.move_to(press.x + 3, press.y);
  EXPECT_EQ(app_->run("return " + drag_shows + ";"), json::array({false, false}));
  pointer.release();
  EXPECT_EQ(app_->wait_for("return window.__flashes.length > 0 && window.__flashes;"), json::array({kBlock}));
  EXPECT_EQ(app_->run(std::string("return ") + kStore + ".view.data.manifest.ui[arguments[0]].collapsed;", json::array({kSource})),
            false);
  app_->save_screenshot("shelf-block-source-shown");

  // Four pixels: a drag, carried onto the other window and staged there.
  pointer.move_to(press.x, press.y);
  pointer.press();
  pointer.move_to(press.x + 3, press.y);
  pointer.move_to(press.x + 4, press.y);
  EXPECT_EQ(app_->wait_for("return " + drag_shows + ".every(Boolean);"), true);
  const Point target = on_screen("[data-window='" + kTarget + "']", -120, 0);  // clear of the shelf over its right part
  pointer.move_to(target.x, target.y);
  EXPECT_EQ(app_->wait_for("return document.querySelector(\"[data-window='\" + arguments[0] + \"'].drop-target\") !== null;",
                           json::array({kTarget})),
            true);
  app_->save_screenshot("shelf-block-dragged-over-window");
  pointer.release();
  EXPECT_EQ(app_->wait_for(std::string("const staged = ") + kStore +
                               ".view.data.threads[arguments[0]].notes.staged ?? []; return staged.length > 0 && staged;",
                           json::array({kTarget})),
            json::parse(fmt::format(R"([{{"kind": "block", "source": {{"threadId": "{}", "blockId": "{}"}},
                                         "sourceName": "Where to go", "md": "Lisbon first, then the coast road south."}}])",
                                    kSource, kBlock)));
  EXPECT_EQ(app_->wait_for("return document.querySelector(\"[data-window='\" + arguments[0] + \"'] .composer-chips .file-chip-name\")?.textContent;",
                           json::array({kTarget})),
            "Where to go");
  // The click that the release made was the drag's, not the item's: no second flash.
  EXPECT_EQ(app_->run("window.__flashWatch.disconnect(); return window.__flashes.length;"), 1);
  EXPECT_EQ(app_->run("return document.querySelector('.rail-ghost, .drop-target, .seed-choice');"), nullptr);
  app_->save_screenshot("shelf-block-staged");
}

TEST_F(ShelfItems, OpenAndShowInFolderReachTheDesktopUntilTheFileIsGone) {
  FakeFileManager file_manager;
  ASSERT_TRUE(file_manager.owned());
  const std::string list_item = item_of("packing list.md"), guide_item = item_of("guide.html");
  const std::string list_id = attachment_of("packing list.md"), guide_id = attachment_of("guide.html");
  const auto actions = [&](const std::string& item) {
    return app_->run(R"js(
      return [...document.querySelectorAll(`[data-rail-item="${arguments[0]}"] .shelf-item-actions button`)]
        .map((button) => [button.textContent, button.disabled]);
    )js",
                     json::array({item}));
  };
  EXPECT_EQ(actions(list_item), json::parse(R"([["Open", false], ["Copy", false], ["×", false]])"));
  EXPECT_EQ(actions(guide_item), json::parse(R"([["Show in folder", false], ["Copy", false], ["×", false]])"));

  // The markdown file goes to the desktop's application for its type, as the stored copy.
  const fs::path stored_list = folder_ / "attachments" / list_id / "packing list.md";
  app_->click("[data-rail-item='" + list_item + "'] .shelf-item-actions button:first-child");
  EXPECT_TRUE(eventually([&] { return fs::exists(*opened_) && read_file(*opened_) == stored_list.string() + "\n"; }))
      << (fs::exists(*opened_) ? read_file(*opened_) : "nothing opened");

  // The HTML file is never opened: the file manager shows it.
  app_->click("[data-rail-item='" + guide_item + "'] .shelf-item-actions button:first-child");
  gchar* uri = g_filename_to_uri(fs::canonical(folder_ / "attachments" / guide_id / "guide.html").c_str(), nullptr, nullptr);
  const std::vector<std::vector<std::string>> shown{{"ShowItems", uri, ""}};
  g_free(uri);
  EXPECT_TRUE(eventually([&] { return !file_manager.calls().empty(); }));
  EXPECT_EQ(file_manager.calls(), shown);
  EXPECT_EQ(read_file(*opened_), stored_list.string() + "\n");
  EXPECT_EQ(app_->run(std::string("return ") + kStore + ".banner;"), nullptr);

  // The stored copy deleted behind the application's back: the canvas opened again says so.
  fs::remove(stored_list);
  ASSERT_EQ(app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    const { store, bridge } = window.__ramifexTest;
    bridge.invoke("canvas_open", { path: arguments[0] }).then((view) => { store.getState().setView(view); done(true); }, (error) => done(String(error)));
  )js",
                            json::array({folder_.string()})),
            true);
  EXPECT_EQ(app_->wait_for(R"js(
    const item = document.querySelector(`[data-rail-item="${arguments[0]}"]`);
    return item?.querySelector(".shelf-status")?.textContent === "File missing" && item.querySelector(".shelf-item-main").innerText.replace(/\s+/g, " ").trim();
  )js",
                           json::array({list_item})),
            "packing list.md Markdown 1 KB File missing");
  EXPECT_EQ(actions(list_item), json::parse(R"([["Open", true], ["Copy", true], ["×", false]])"));
  EXPECT_EQ(actions(guide_item), json::parse(R"([["Show in folder", false], ["Copy", false], ["×", false]])"));
  app_->save_screenshot("shelf-file-gone");
}

}  // namespace
}  // namespace ramifex::testing

// Files dragged from another program onto the real window: a stand-in file manager offers
// them over the desktop's own drag protocol while the X server's pointer carries them, so the
// shell's drop forwarder hears what GTK hears from any file manager. The drops land on the
// canvas, a window, the shelf (by the seed choice left unmade), the top bar (which takes
// none, while the Artifacts button in it opens the shelf) and the focus box.
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/anthropic_canvas.hpp"
#include "tests/e2e/desktop_pointer.hpp"
#include "tests/e2e/e2e_session.hpp"
#include "tests/support/peer_process.hpp"

namespace ramifex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The drag source's corner, right of and below the application's window.
constexpr Point kSourceCorner{1500, 900};

class DesktopFileDrops : public SharedAppTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(app_->invoke("canvas_folder_set", {{"path", canvases_.path().string()}})["ok"], true);
    auto created = app_->invoke("canvas_create_untitled");
    ASSERT_EQ(created["ok"], true) << created.dump();
    app_->run(std::string(kStore) + ".openCanvas(arguments[0]);" + kStore + ".setRailOpen(false);",
              json::array({created["value"]}));
    ASSERT_NE(app_->wait_for("return document.querySelector('main.canvas');"), nullptr);
    // Every drag event the page hears, as its own listeners hear them.
    ASSERT_EQ(app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      window.__drags = [];
      window.__ramifexTest.bridge.onDragDrop((event) => window.__drags.push(event)).then((stop) => {
        window.__stopDrags = stop;
        done(true);
      });
    )js"),
              true);
    origin_ = page_origin(*app_, pointer_);
  }

  void TearDown() override {
    // No drag or hover left for the suites after, even when a test stopped halfway.
    pointer_.move_to(kOffScreenCorner.x, kOffScreenCorner.y);
    pointer_.release();
    source_.reset();
    app_->run("window.__stopDrags?.();");
  }

  // Starts the stand-in file manager with the files and waits until its window shows.
  void offer(const std::vector<fs::path>& files) {
    std::vector<std::string> args{std::to_string(kSourceCorner.x), std::to_string(kSourceCorner.y)};
    for (const auto& file : files) args.push_back(file.string());
    source_ = std::make_unique<PeerProcess>("file_drag_source", args);
    std::string line;
    ASSERT_TRUE(source_->read_line(line));
    std::istringstream ready(line);
    std::string word;
    int w = 0, h = 0;
    ready >> word >> grip_.x >> grip_.y >> w >> h;
    ASSERT_EQ(word, "ready") << line;
    grip_ = {grip_.x + w / 2, grip_.y + h / 2};
  }

  // Presses on the source and pulls until its drag has begun.
  void pick_up() {
    pointer_.move_to(grip_.x, grip_.y);
    pointer_.press();
    pointer_.move_to(grip_.x - 20, grip_.y - 20);
    pointer_.move_to(grip_.x - 40, grip_.y - 40);
    expect_source_says("begin");
  }

  void expect_source_says(const std::string& expected) {
    std::string line;
    ASSERT_TRUE(source_->read_line(line));
    EXPECT_EQ(line, expected);
  }

  // The page point (CSS pixels) on the screen.
  void move_over_page(Point at) { pointer_.move_to(origin_.x + at.x, origin_.y + at.y); }

  // The drag events the page has heard once there are `count` of them.
  json heard(size_t count) {
    return app_->wait_for("return window.__drags.length >= arguments[0] ? window.__drags : null;", json::array({count}));
  }

  // The names of the files waiting in a window's composer once there are `count` of them.
  json composer_files(size_t count) {
    return app_->wait_for(R"js(
      const names = [...document.querySelectorAll("[data-window] .composer-chips .file-chip-name")];
      return names.length >= arguments[0] && names.map((name) => name.textContent);
    )js",
                          json::array({count}));
  }

  static json at(Point p) { return {{"x", p.x}, {"y", p.y}}; }

  // The centre of the first element `css` selects, in page pixels.
  Point centre_of(const std::string& css) {
    json centre = app_->run(R"js(
      const box = document.querySelector(arguments[0]).getBoundingClientRect();
      return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
    )js",
                            json::array({css}));
    return {centre[0].get<int>(), centre[1].get<int>()};
  }

  // Lets go over the page once the drag has been heard `heard_before` times; the events then.
  json release_heard(size_t heard_before) {
    pointer_.release();
    expect_source_says("data");
    expect_source_says("end");
    return heard(heard_before + 1);
  }

  // Whether the shelf has slid fully in.
  static constexpr const char* kShelfShown = R"js(
    const shelf = document.querySelector("aside.shelf");
    return shelf !== null && getComputedStyle(shelf).opacity === "1" && shelf.getBoundingClientRect().right === innerWidth;
  )js";

  fs::path write(const std::string& name, const std::string& content) {
    fs::path file = files_.path() / name;
    write_file(file, content);
    return file;
  }

  TempDir canvases_;
  TempDir files_;
  DesktopPointer pointer_;
  Point origin_{0, 0};
  Point grip_{0, 0};
  std::unique_ptr<PeerProcess> source_;
};

TEST_F(DesktopFileDrops, AMarkdownFileDroppedOnTheCanvasStartsAThreadAtTheDropPoint) {
  const fs::path notes = write("trip notes.md", "# Trip\n\nLisbon first, then the coast road south.\n");
  offer({notes});
  pick_up();

  // The page's device pixel ratio is 1 here, so physical pixels are CSS pixels.
  ASSERT_EQ(app_->run("return devicePixelRatio;"), 1);
  const Point first{500, 420}, second{520, 440};
  move_over_page(first);
  expect_source_says("data");
  EXPECT_EQ(heard(1), json::array({{{"type", "enter"}, {"paths", {notes.string()}}, {"position", at(first)}}}));
  move_over_page(second);
  EXPECT_EQ(heard(2)[1], (json{{"type", "over"}, {"position", at(second)}}));
  EXPECT_EQ(app_->wait_for("return document.querySelector('.drop-hint')?.textContent;"), "Drop to start a thread");
  app_->save_screenshot("desktop-drag-over-canvas");

  pointer_.release();
  expect_source_says("data");
  expect_source_says("end");
  json events = heard(3);
  ASSERT_EQ(events.size(), 3u) << events.dump();  // the leave GTK gives before a drop is not heard
  EXPECT_EQ(events[2], (json{{"type", "drop"}, {"paths", {notes.string()}}, {"position", at(second)}}));

  // One text file asks how to start its thread, at the drop point.
  EXPECT_EQ(app_->wait_for(R"js(
    const box = document.querySelector(".seed-choice")?.getBoundingClientRect();
    return box && [box.left, box.top];
  )js"),
            json::array({second.x, second.y}));
  EXPECT_EQ(app_->run("return document.querySelector('.drop-hint');"), nullptr);
  app_->save_screenshot("desktop-drop-seed-choice");

  // Working from the text starts a thread whose window's corner is the drop point.
  const json drop_point = app_->run(R"js(const camera = window.__ramifexTest.camera.getState().camera;
    const box = document.querySelector("main.canvas").getBoundingClientRect();
    return [(arguments[0] - box.left - camera.x) / camera.zoom, (arguments[1] - box.top - camera.y) / camera.zoom];
  )js",
                                    json::array({second.x, second.y}));
  app_->click(".seed-option:nth-of-type(2)");
  EXPECT_EQ(app_->wait_for(std::string("const ui = Object.values(") + kStore + R"js(.view.data.manifest.ui);
    return ui.length === 1 ? [ui[0].x, ui[0].y] : null;
  )js"),
            drop_point);
  EXPECT_EQ(app_->wait_for(std::string("return ") + kStore +
                           ".view.data.attachments.map((file) => file.name).join() || null;"),
            "trip notes.md");
  EXPECT_EQ(app_->run("return location.href;"), kPageUrl);
  app_->save_screenshot("desktop-drop-new-thread");
}

TEST_F(DesktopFileDrops, TwoFilesStartOneThreadAndAFileDroppedOnItsWindowJoinsItsComposer) {
  const fs::path day1 = write("day one.txt", "Lisbon.\n"), day2 = write("day two.txt", "Sintra.\n");
  offer({day1, day2});
  pick_up();
  move_over_page({400, 300});
  expect_source_says("data");
  heard(1);
  pointer_.release();
  expect_source_says("data");
  expect_source_says("end");
  EXPECT_EQ(heard(2)[1]["paths"], json::array({day1.string(), day2.string()}));

  // Two files need no question: one thread with both, at once.
  json window = app_->wait_for(R"js(
    const windows = document.querySelectorAll("[data-window]");
    if (windows.length !== 1 || windows[0].getAnimations({ subtree: true }).length > 0) return null;
    const box = windows[0].getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  )js");
  ASSERT_TRUE(window.is_array()) << window.dump();
  EXPECT_EQ(app_->run("return document.querySelector('.seed-choice');"), nullptr);
  EXPECT_EQ(composer_files(2), json::array({"day one.txt", "day two.txt"}));
  source_.reset();

  const fs::path budget = write("budget.csv", "day,euros\n1,80\n");
  offer({budget});
  pick_up();
  move_over_page({window[0].get<int>(), window[1].get<int>()});
  expect_source_says("data");
  EXPECT_EQ(app_->wait_for("return document.querySelector('[data-window].drop-target') !== null;"), true);
  app_->save_screenshot("desktop-drag-over-window");
  pointer_.release();
  expect_source_says("data");
  expect_source_says("end");
  EXPECT_EQ(composer_files(3), json::array({"day one.txt", "day two.txt", "budget.csv"}));
  EXPECT_EQ(app_->run("return document.querySelector('.drop-target');"), nullptr);
  EXPECT_EQ(app_->wait_for("return ![...document.querySelectorAll('.file-chip')].some((chip) => chip.textContent.includes('Reading'));"),
            true);
  app_->save_screenshot("desktop-drop-on-window");
}

TEST_F(DesktopFileDrops, ADragThatLeavesTheWindowIsForgotten) {
  const fs::path pdf = write("guide.pdf", "%PDF-1.4\n");
  offer({pdf, write("plan.txt", "Day one.\n")});
  pick_up();

  const Point over{600, 300};
  move_over_page(over);
  expect_source_says("data");
  EXPECT_EQ(heard(1)[0]["paths"], json::array({pdf.string(), (files_.path() / "plan.txt").string()}));

  // Back over the source, which takes no drops, and let go there.
  pointer_.move_to(grip_.x, grip_.y);
  EXPECT_EQ(heard(2)[1], (json{{"type", "leave"}}));
  pointer_.release();
  expect_source_says("failed");
  expect_source_says("end");
  EXPECT_EQ(app_->run("return window.__drags.map((event) => event.type);"), json::array({"enter", "leave"}));
  EXPECT_EQ(app_->run("return document.querySelector('.drop-hint, .seed-choice, .drop-target');"), nullptr);
  EXPECT_EQ(app_->run("return location.href;"), kPageUrl);
}

TEST_F(DesktopFileDrops, AMarkdownFileLeftWithoutAChoiceIsReadOnTheShelf) {
  app_->run(std::string(kStore) + ".setRailOpen(true);");
  ASSERT_EQ(app_->wait_for(kShelfShown), true);
  // Every import the shelf shows as still being read, however briefly it shows it.
  app_->run(R"js(
    window.__pending = [];
    window.__pendingWatch = new MutationObserver((changes) => {
      for (const change of changes)
        for (const node of change.addedNodes)
          if (node instanceof Element)
            for (const item of [node, ...node.querySelectorAll("*")])
              if (item.matches("[data-rail-pending]")) window.__pending.push(item.textContent);
    });
    window.__pendingWatch.observe(document.body, { childList: true, subtree: true });
  )js");
  const fs::path list = write("packing list.md", "# Packing\n\n- boots\n- a map of the coast\n");
  offer({list});
  pick_up();
  const Point drop{400, 420};
  move_over_page(drop);
  expect_source_says("data");
  heard(1);
  release_heard(1);
  ASSERT_EQ(app_->wait_for("return document.querySelector('.seed-choice') !== null;"), true);

  // Escape leaves the choice unmade: the file goes to the shelf, read there first.
  ASSERT_TRUE(app_->session().perform_actions({key_input({}, kEscapeKey)}));
  EXPECT_EQ(app_->wait_for("return window.__pending.length > 0 && window.__pending;"), json::array({"packing list.mdReading…"}));
  EXPECT_EQ(app_->wait_for(R"js(
    const items = [...document.querySelectorAll(".shelf-item")];
    const settled = items.length === 1 && !items[0].matches(".pending") && getComputedStyle(items[0]).transform === "none";
    return settled && items[0].querySelector(".shelf-item-main").innerText.replace(/\s+/g, " ").trim();
  )js"),
            "packing list.md Markdown 1 KB");
  app_->run("window.__pendingWatch.disconnect();");
  EXPECT_EQ(app_->run("return document.querySelectorAll('.seed-choice, [data-window]').length;"), 0);
  EXPECT_EQ(app_->run("return location.href;"), kPageUrl);
  app_->save_screenshot("desktop-drop-left-on-shelf");
}

TEST_F(DesktopFileDrops, TheTopBarTakesNoDropAndADragRestingOnArtifactsOpensTheShelf) {
  const fs::path guide = write("guide.pdf", "%PDF-1.4\n");
  offer({guide});
  pick_up();

  // Over the top bar: no target, no hint.
  const Point bar = centre_of(".topbar .canvas-count");
  move_over_page(bar);
  expect_source_says("data");
  heard(1);
  EXPECT_EQ(app_->run("return document.querySelector('.drop-hint, .drop-target');"), nullptr);

  // Resting on the Artifacts button outlines it and, after a moment, opens the closed shelf.
  move_over_page(centre_of("[data-shelf-target]"));
  heard(2);
  EXPECT_EQ(app_->wait_for("return document.querySelector('[data-shelf-target].drop-target') !== null;"), true);
  EXPECT_EQ(app_->wait_for(kShelfShown), true);
  EXPECT_EQ(app_->wait_for("return document.querySelector('aside.shelf.drop-target') !== null;"), true);
  app_->save_screenshot("desktop-drag-rests-on-artifacts");

  // Let go back over the top bar: nothing is imported, nothing starts, the page stays.
  move_over_page(bar);
  heard(3);
  EXPECT_EQ(app_->wait_for("return document.querySelector('.drop-target') === null;"), true);
  json events = release_heard(3);
  EXPECT_EQ(events.back(), (json{{"type", "drop"}, {"paths", {guide.string()}}, {"position", at(bar)}}));
  // A command the drop had sent would have answered before this one.
  EXPECT_EQ(app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    window.__ramifexTest.bridge.invoke("view_prefs_get").then(() => done(true));
  )js"),
            true);
  EXPECT_EQ(app_->run(std::string("const view = ") + kStore + R"js(.view;
    return [view.data.attachments.length, view.data.shelf.length, view.imports.length, Object.keys(view.data.threads).length];
  )js"),
            json::array({0, 0, 0, 0}));
  EXPECT_EQ(app_->run("return document.querySelector('.seed-choice, .drop-hint, .drop-target');"), nullptr);
  EXPECT_EQ(app_->run("return location.href;"), kPageUrl);
}

TEST_F(DesktopFileDrops, AFileDroppedOnTheFocusBoxJoinsTheFocusedThread) {
  const std::string thread = add_root_thread(*app_);
  app_->click("[data-window='" + thread + "'] .focus-toggle");
  ASSERT_EQ(app_->wait_for(R"js(
    const box = document.querySelector(".focus-box[role=dialog]");
    return box !== null && box.getAnimations().length === 0;
  )js"),
            true);

  const fs::path budget = write("budget.csv", "day,euros\n1,80\n");
  offer({budget});
  pick_up();
  const Point box = centre_of(".focus-box");
  move_over_page(box);
  expect_source_says("data");
  heard(1);
  EXPECT_EQ(app_->wait_for("const box = document.querySelector('.focus-box.drop-target'); return box && getComputedStyle(box).outlineStyle;"),
            "solid");
  EXPECT_EQ(app_->run("return document.querySelectorAll('.drop-target').length;"), 1);
  app_->save_screenshot("desktop-drag-over-focus-box");

  release_heard(1);
  EXPECT_EQ(app_->wait_for(R"js(
    const names = [...document.querySelectorAll(".focus-box .composer-chips .file-chip-name")].map((name) => name.textContent);
    return names.length > 0 && names;
  )js"),
            json::array({"budget.csv"}));
  EXPECT_EQ(app_->wait_for(std::string("const staged = ") + kStore +
                               ".view.data.threads[arguments[0]].notes.staged ?? []; return staged.length > 0 && staged.map((item) => item.name);",
                           json::array({thread})),
            json::array({"budget.csv"}));
  EXPECT_EQ(app_->run(std::string("return ") + kStore + ".focusedThread;"), thread);
  EXPECT_EQ(app_->run("return document.querySelector('.drop-target');"), nullptr);
  app_->save_screenshot("desktop-drop-on-focus-box");
}

}  // namespace
}  // namespace ramifex::testing

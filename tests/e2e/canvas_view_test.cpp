// The canvas in the real window, on canvases written to disk: the tidy layout of windows the
// canvas has not placed, moving and resizing with the pointer into the manifest, the zoom
// buttons, fitting, panning by the grid and by the wheel, pans and window moves by the desktop's
// own pointer that select no text, a new thread, tidying, collapsing, renaming from the title,
// and the camera that comes back with the canvas before its windows show.
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/e2e/desktop_pointer.hpp"
#include "tests/e2e/e2e_session.hpp"
#include "tests/support/canvas_folder_builder.hpp"

namespace ramifex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every window's world frame [x, y, w, h], measured on screen and divided by the zoom, into
// `frames`.
constexpr const char* kMeasureFrames = R"js(
const stage = document.querySelector("[data-canvas-stage]");
if (!stage) return null;
const zoom = Number(stage.getAttribute("data-zoom"));
const s = stage.getBoundingClientRect();
const frames = {};
for (const w of document.querySelectorAll("[data-window]")) {
  const r = w.getBoundingClientRect();
  frames[w.getAttribute("data-window")] = [(r.left - s.left) / zoom, (r.top - s.top) / zoom, r.width / zoom, r.height / zoom].map(Math.round);
}
)js";
const std::string kWorldFrames = std::string(kMeasureFrames) + "return frames;";

constexpr const char* kCamera = "return window.__ramifexTest.camera.getState().camera;";

class CanvasView : public SharedAppTest {
 protected:
  void SetUp() override { app_->run("window.__ramifexTest.store.getState().setBanner(null);"); }

  // Opens the canvas as the page's open flow does and waits for its windows.
  void open(const fs::path& folder, size_t windows) {
    auto opened = app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      const { store, bridge } = window.__ramifexTest;
      bridge.invoke("canvas_open", { path: arguments[0] }).then((view) => { store.getState().openCanvas(view); done(view.name); },
                                                                 (error) => done(String(error)));
    )js",
                                  json::array({folder.string()}));
    ASSERT_TRUE(opened.is_string()) << opened.dump();
    ASSERT_EQ(app_->wait_for("return document.querySelectorAll('[data-window]').length === arguments[0] || null;",
                             json::array({windows})),
              true);
    // The stored camera (or the home camera) is in place once the view preferences answered.
    app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      window.__ramifexTest.bridge.invoke("view_prefs_get").then(() => requestAnimationFrame(() => done(true)));
    )js");
  }

  json manifest(const fs::path& folder) {
    std::ifstream in(folder / "ramifex.json");
    return json::parse(in, nullptr, false);
  }

  // Waits until the manifest on disk holds this frame for the thread.
  void expect_stored(const fs::path& folder, const std::string& id, json frame) {
    json ui;
    for (int attempt = 0; attempt < 2000; ++attempt) {
      ui = manifest(folder)["ui"][id];
      if (json{ui.value("x", json()), ui.value("y", json()), ui.value("w", json()), ui.value("h", json())} == frame) return;
      app_->run_async("const done = arguments[0]; setTimeout(() => done(true), 10);");
    }
    ADD_FAILURE() << id << " stored " << ui.dump() << ", expected " << frame.dump();
  }

  // Waits until the window stands on screen at this world frame (the page may take a few
  // animation frames to get there; a headless display hands them out slowly).
  void expect_shown(const std::string& id, json frame) {
    EXPECT_EQ(app_->wait_for(std::string(kMeasureFrames) +
                                 "return JSON.stringify(frames[arguments[0]]) === JSON.stringify(arguments[1]) || null;",
                             json::array({id, frame})),
              true)
        << app_->run(kWorldFrames).dump();
  }

  json centre_of(const std::string& css) {
    return app_->run(R"js(
      const r = document.querySelector(arguments[0]).getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    )js",
                     json::array({css}));
  }

  void drag(const json& from, int dx, int dy) {
    int x = from[0], y = from[1];
    ASSERT_TRUE(app_->session().perform_actions({pointer_input(
        {pointer_move(x, y, 0), pointer_down(), pointer_move(x + dx / 2, y + dy / 2, 60), pointer_move(x + dx, y + dy, 60),
         pointer_up()})}));
  }

  // The desktop's pointer pressed at page point `from`, moved by (dx, dy) in a few steps and let go.
  static void desktop_drag(DesktopPointer& pointer, Point origin, const json& from, int dx, int dy) {
    int x = origin.x + from[0].get<int>(), y = origin.y + from[1].get<int>();
    pointer.move_to(x, y);
    pointer.press();
    for (int step = 1; step <= 4; ++step) pointer.move_to(x + dx * step / 4, y + dy * step / 4);
    pointer.release();
  }

  std::string selected_text() { return app_->run("return getSelection().toString();"); }

  std::string zoom_label() { return app_->run("return document.querySelector('[data-zoom-label]').textContent;"); }

  // A canvas of four threads without frames: a root with two branches, and a standalone one.
  fs::path four_thread_canvas(const std::string& name) {
    fs::path folder = canvases_.path() / (name + ".ramifex");
    CanvasFolderBuilder(folder)
        .name(name)
        .thread({thread_id("root"), {block_id("r1"), block_id("r2")}, std::nullopt, ""})
        .thread({thread_id("first"), {block_id("f1")}, std::pair{thread_id("root"), block_id("r1")}, ""})
        .thread({thread_id("second"), {block_id("s1")}, std::pair{thread_id("root"), block_id("r2")}, ""})
        .thread({thread_id("alone"), {block_id("a1")}, std::nullopt, ""})
        .write();
    return folder;
  }

  static void TearDownTestSuite() {
    app_->invoke("shell:set_theme", {{"theme", nullptr}});
    SharedAppTest::TearDownTestSuite();
  }

  TempDir canvases_;
};

TEST_F(CanvasView, FramelessThreadsShowTheTidyLayoutInBothAppearances) {
  fs::path folder = four_thread_canvas("Layout");
  open(folder, 4);
  json expected{{thread_id("root"), {40, 40, 420, 520}},
                {thread_id("first"), {540, 40, 420, 520}},
                {thread_id("second"), {540, 584, 420, 520}},
                {thread_id("alone"), {40, 1224, 420, 520}}};
  EXPECT_EQ(app_->run(kWorldFrames), expected);
  EXPECT_EQ(app_->run(kCamera), (json{{"x", 0}, {"y", 0}, {"zoom", 1}}));
  EXPECT_EQ(zoom_label(), "100%");
  EXPECT_EQ(app_->run("return document.querySelector('.canvas-count').textContent;"), "4 threads");
  EXPECT_EQ(app_->run("return document.querySelector('[data-window][data-standalone]').getAttribute('data-window');"),
            thread_id("alone"));
  app_->save_screenshot("canvas-tidy-light");
  ASSERT_EQ(app_->invoke("shell:set_theme", {{"theme", "dark"}})["ok"], true);
  app_->wait_for("return getComputedStyle(document.querySelector('.canvas-viewport')).backgroundColor === 'rgb(6, 7, 10)' || null;");
  app_->save_screenshot("canvas-tidy-dark");
  ASSERT_EQ(app_->invoke("shell:set_theme", {{"theme", "light"}})["ok"], true);
}

TEST_F(CanvasView, ZoomButtonsFitAndPanning) {
  fs::path folder = four_thread_canvas("Zoom");
  open(folder, 4);
  app_->click("button[aria-label='Zoom in']");
  EXPECT_EQ(zoom_label(), "120%");
  app_->click("button[aria-label='Reset zoom']");
  EXPECT_EQ(zoom_label(), "100%");
  app_->click("button[aria-label='Zoom out']");
  app_->click("button[aria-label='Zoom out']");
  app_->click("button[aria-label='Zoom out']");
  app_->click("button[aria-label='Zoom out']");
  EXPECT_EQ(zoom_label(), "48%");
  app_->click("button[aria-label='Reset zoom']");
  app_->run("window.__ramifexTest.camera.getState().setCamera({ x: 0, y: 0, zoom: 0.5 });");
  app_->save_screenshot("canvas-zoom-50");

  app_->click("button[aria-label='Fit all threads']");
  auto fitted = app_->wait_for(R"js(
    const c = window.__ramifexTest.camera.getState().camera;
    const v = document.querySelector("[data-canvas-viewport]");
    const box = [40, 40, 960, 1744];
    const zoom = Math.max(0.25, Math.min(1, (v.clientWidth - 80) / 920, (v.clientHeight - 80) / 1704));
    return Math.abs(c.zoom - zoom) < 1e-9 ? c : null;
  )js");
  ASSERT_TRUE(fitted.is_object());
  app_->save_screenshot("canvas-fit-all");

  // Dragging the empty grid pans one screen pixel per pixel.
  app_->run("window.__ramifexTest.camera.getState().setCamera({ x: 0, y: 0, zoom: 1 });");
  json empty = app_->run(R"js(
    const v = document.querySelector("[data-canvas-viewport]").getBoundingClientRect();
    return [Math.round(v.right - 60), Math.round(v.top + 150)];
  )js");
  EXPECT_EQ(app_->run("return document.elementFromPoint(arguments[0], arguments[1]).hasAttribute('data-canvas-viewport');",
                      empty),
            true);
  drag(empty, -120, 80);
  EXPECT_EQ(app_->wait_for("const c = window.__ramifexTest.camera.getState().camera; return c.x === -120 && c.y === 80 || null;"),
            true);
  EXPECT_EQ(app_->run("return document.documentElement.hasAttribute('data-canvas-gesture');"), false);

  // A plain wheel over a window leaves the camera; with Control held it zooms about the pointer.
  auto over_window = centre_of("[data-window='" + thread_id("first") + "']");
  ASSERT_TRUE(app_->session().perform_actions({wheel_input(over_window[0], over_window[1], 0, 120)}));
  EXPECT_EQ(app_->run(kCamera), (json{{"x", -120}, {"y", 80}, {"zoom", 1}}));
  // The driver's wheel carries no modifier keys; the page's handler reads only the event's
  // fields, so a wheel event made in the page stands in for a wheel turned with Control held.
  // A trackpad's small delta zooms continuously (a mouse notch is a step of its own).
  auto zoomed = app_->run(R"js(
    const target = document.elementFromPoint(arguments[0], arguments[1]);
    const turn = new WheelEvent("wheel", { deltaY: -10, ctrlKey: true, clientX: arguments[0], clientY: arguments[1], bubbles: true, cancelable: true });
    target.dispatchEvent(turn);
    return { inWindow: target.closest("[data-window]") !== null, prevented: turn.defaultPrevented, zoom: window.__ramifexTest.camera.getState().camera.zoom };
  )js",
                             over_window);
  EXPECT_EQ(zoomed["inWindow"], true);
  EXPECT_EQ(zoomed["prevented"], true);
  EXPECT_NEAR(zoomed["zoom"].get<double>(), std::exp(0.1), 1e-9);
  // The empty grid's wheel pans.
  app_->run("window.__ramifexTest.camera.getState().setCamera({ x: 0, y: 0, zoom: 1 });");
  ASSERT_TRUE(app_->session().perform_actions({wheel_input(empty[0], empty[1], 0, 100)}));
  EXPECT_EQ(app_->wait_for("const c = window.__ramifexTest.camera.getState().camera; return c.y < 0 || null;"), true);
}

TEST_F(CanvasView, MovingAndResizingAWindowStoresItsRoundedFrame) {
  fs::path folder = four_thread_canvas("Drag");
  open(folder, 4);
  std::string root = thread_id("root");
  drag(centre_of("[data-window='" + root + "'] [aria-label='Move window']"), 100, 50);
  expect_stored(folder, root, {140, 90, 420, 520});
  // The other windows the page had placed are pinned where they stood.
  expect_stored(folder, thread_id("alone"), {40, 1224, 420, 520});
  expect_shown(root, {140, 90, 420, 520});

  drag(centre_of("[data-window='" + root + "'] .window-resize"), -300, -400);
  expect_stored(folder, root, {140, 90, 280, 200});
  expect_shown(root, {140, 90, 280, 200});
}

TEST_F(CanvasView, PanningAndMovingAWindowWithTheDesktopPointerSelectNoText) {
  fs::path folder = four_thread_canvas("Select");
  open(folder, 4);
  DesktopPointer pointer;
  Point origin = page_origin(*app_, pointer);
  // The branches' right edge 160 px inside the viewport's; the drag starts on the grid right of
  // it and ends over the first branch's text.
  json from = app_->run(R"js(
    const v = document.querySelector("[data-canvas-viewport]").getBoundingClientRect();
    window.__ramifexTest.camera.getState().setCamera({ x: v.width - 160 - 960, y: 0, zoom: 1 });
    getSelection().removeAllRanges();
    return [Math.round(v.right - 60), Math.round(v.top + 100)];
  )js");
  EXPECT_EQ(app_->wait_for("return document.elementFromPoint(arguments[0], arguments[1])?.hasAttribute('data-canvas-viewport') || null;",
                           from),
            true);
  json start = app_->run(kCamera);
  desktop_drag(pointer, origin, from, -150, 100);
  EXPECT_EQ(app_->wait_for("const c = window.__ramifexTest.camera.getState().camera;"
                           "return c.x === arguments[0] - 150 && c.y === arguments[1] + 100 && !document.documentElement.hasAttribute('data-canvas-gesture') || null;",
                           json::array({start["x"], start["y"]})),
            true);
  EXPECT_EQ(selected_text(), "");

  // A window moved by its grip.
  app_->run("window.__ramifexTest.camera.getState().setCamera({ x: 0, y: 0, zoom: 1 });");
  std::string root = thread_id("root");
  desktop_drag(pointer, origin, centre_of("[data-window='" + root + "'] [aria-label='Move window']"), 90, 40);
  expect_stored(folder, root, {130, 80, 420, 520});
  EXPECT_EQ(selected_text(), "");

  // Text in a message is still selected by dragging across it. The pointer rests on the block
  // first: the block shows its toolbar while hovered, and the text is measured after that.
  constexpr const char* kTextLine = R"js(
    const block = document.querySelectorAll(`[data-window="${arguments[0]}"] .block`)[1];
    const range = document.createRange();
    range.selectNodeContents(block.querySelector("p") ?? block);
    const r = range.getClientRects()[0];
    return [Math.round(r.left + 1), Math.round(r.top + r.height / 2), Math.round(r.width - 2)];
  )js";
  json text = app_->run(kTextLine, json::array({root}));
  pointer.move_to(origin.x + text[0].get<int>(), origin.y + text[1].get<int>());
  ASSERT_EQ(app_->run_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"), true);
  text = app_->run(kTextLine, json::array({root}));
  desktop_drag(pointer, origin, text, text[2].get<int>(), 0);
  EXPECT_EQ(app_->wait_for("return getSelection().toString().includes('text of') || null;"), true)
      << selected_text() << " " << text.dump();
  app_->run("getSelection().removeAllRanges();");
}

TEST_F(CanvasView, NewThreadTidyCollapseAndRename) {
  fs::path folder = canvases_.path() / "Empty.ramifex";
  CanvasFolderBuilder(folder).name("Empty").write();
  open(folder, 0);
  EXPECT_EQ(app_->run("return document.querySelector('.new-thread').getAttribute('aria-label');"), "New thread");
  app_->click(".new-thread");
  ASSERT_EQ(app_->wait_for("return document.querySelectorAll('[data-window]').length === 1 || null;"), true);
  auto order = manifest(folder)["threadOrder"];
  ASSERT_EQ(order.size(), 1u);
  std::string added = order[0];
  expect_stored(folder, added, {40, 40, 420, 520});
  EXPECT_EQ(app_->run("return document.querySelector('.new-thread').getAttribute('aria-label');"), "New standalone thread");
  EXPECT_EQ(app_->run("return document.querySelector('.canvas-count').textContent;"), "1 thread");

  // A window moved out of place goes back to its column.
  app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    const { store, bridge } = window.__ramifexTest;
    bridge.invoke("thread_set_frames", { frames: [{ threadId: arguments[0], frame: { x: 700, y: 333, w: 500, h: 400 } }] })
      .then((view) => { store.getState().setView(view); done(true); });
  )js",
                 json::array({added}));
  app_->click("button[aria-label='Tidy up']");
  expect_stored(folder, added, {40, 40, 500, 400});

  app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    const { store, bridge } = window.__ramifexTest;
    bridge.invoke("thread_set_collapsed", { threadId: arguments[0], collapsed: true })
      .then((view) => { store.getState().setView(view); done(true); });
  )js",
                 json::array({added}));
  EXPECT_EQ(app_->wait_for("const w = document.querySelector('[data-window][data-collapsed]'); return w && w.getBoundingClientRect().height === 96 || null;"),
            true);
  app_->save_screenshot("canvas-collapsed-window");

  app_->click(".canvas-title-button");
  auto input = app_->session().find_element(".canvas-title-input");
  ASSERT_TRUE(input) << input.error();
  EXPECT_EQ(app_->run("const i = document.activeElement; return i.className === 'canvas-title-input' && i.selectionStart === 0 && i.selectionEnd === i.value.length;"),
            true);
  app_->save_screenshot("canvas-title-editor");
  ASSERT_TRUE(app_->session().send_keys(*input, std::string("Road trip") + kEnterKey));
  EXPECT_EQ(app_->wait_for("const b = document.querySelector('.canvas-title-button'); return b && b.getAttribute('aria-label') === 'Road trip' || null;"),
            true);
  EXPECT_TRUE(fs::is_directory(canvases_.path() / "Road trip.ramifex"));
}

TEST_F(CanvasView, ReopeningACanvasBringsItsCameraBackBeforeItsWindowsShow) {
  fs::path folder = four_thread_canvas("Camera");
  open(folder, 4);
  app_->run("window.__ramifexTest.camera.getState().setCamera({ x: -210, y: 95, zoom: 0.75 });");
  // Saved after 400 ms of stillness.
  json saved;
  for (int attempt = 0; attempt < 2000 && !saved.is_object(); ++attempt) {
    saved = app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      window.__ramifexTest.bridge.invoke("view_prefs_get").then((p) => setTimeout(() => done(p.viewport && p.viewport.zoom === 0.75 ? p.viewport : null), 10));
    )js");
  }
  ASSERT_EQ(saved, (json{{"x", -210}, {"y", 95}, {"zoom", 0.75}}));
  fs::path other = canvases_.path() / "Other.ramifex";
  CanvasFolderBuilder(other).name("Other").write();
  open(other, 0);
  // The camera under which the first window enters the document, before the page paints it.
  app_->run(R"js(
    window.__firstShown = null;
    const watch = new MutationObserver(() => {
      const stage = document.querySelector("[data-canvas-stage]");
      if (!stage || !stage.querySelector("[data-window]")) return;
      window.__firstShown = stage.style.transform;
      watch.disconnect();
    });
    watch.observe(document.body, { childList: true, subtree: true });
  )js");
  open(folder, 4);
  EXPECT_EQ(app_->run(kCamera), (json{{"x", -210}, {"y", 95}, {"zoom", 0.75}}));
  EXPECT_EQ(app_->run("return window.__firstShown;"), "translate(-210px, 95px) scale(0.75)");
}

}  // namespace
}  // namespace ramifex::testing

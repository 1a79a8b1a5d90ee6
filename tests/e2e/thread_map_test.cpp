// The thread map in the real window: a canvas written on disk with a compare pair and a second
// root (a standalone tree), opened through the page, listed as a tree with its heading, rails
// and bracket in both appearances; a row raises its thread; a window the row or the camera has
// just brought into view takes the desktop pointer's first press.
#include <functional>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/e2e/desktop_pointer.hpp"
#include "tests/e2e/e2e_session.hpp"
#include "tests/support/canvas_folder_builder.hpp"

namespace ramifex::testing {
namespace {

constexpr const char* kMap = R"js(
const map = document.querySelector("aside.thread-map");
if (!map || map.querySelectorAll(".map-row").length !== 4 || document.fonts.status !== "loaded") return null;
const rows = [...map.querySelectorAll(".map-list > .map-row, .map-list > .map-heading")];
return {
  width: map.getBoundingClientRect().width,
  label: map.getAttribute("aria-label"),
  rows: rows.map((row) => [row.className.split(" ")[0], row.textContent, row.getBoundingClientRect().height]),
  bracket: map.querySelector(".map-bracket").getAttribute("d"),
  lines: map.querySelectorAll(".map-rails path").length,
  // Names fit their rows: none is cut while the map has room.
  cut: [...map.querySelectorAll(".map-name")].some((name) => name.scrollWidth > name.clientWidth),
};
)js";

class ThreadMap : public SharedAppTest {
 protected:
  static void SetUpTestSuite() {
    SharedAppTest::SetUpTestSuite();
    folder_ = std::make_unique<TempDir>();
    const std::string root = thread_id("root");
    const std::string plan = block_id("plan");
    auto child = [&](std::string tag) { return ThreadFiles{thread_id(tag), {}, std::pair{root, plan}, ""}; };
    std::string ui;
    for (const auto& [tag, extra] : std::vector<std::pair<std::string, std::string>>{
             {"root", ""}, {"alpha", R"(,"group":"cmp")"}, {"beta", R"(,"group":"cmp")"}, {"side", ""}}) {
      ui += fmt::format(R"({}"{}":{{"color":"{}","collapsed":false{}}})", ui.empty() ? "" : ",", thread_id(tag),
                        tag == "side" ? "#8b5cf6" : "#2f80ed", extra);
    }
    CanvasFolderBuilder builder(folder_->path() / "Map.ramifex");
    builder.thread({root, {plan}, std::nullopt, ""})
        .thread(child("alpha"))
        .thread(child("beta"))
        // A second root: a standalone tree.
        .thread({thread_id("side"), {}, std::nullopt, ""})
        .file("ramifex.json",
              fmt::format(R"({{"format":2,"name":"Map","threadOrder":["{}","{}","{}","{}"],"ui":{{{}}}}})", root,
                          thread_id("alpha"), thread_id("beta"), thread_id("side"), ui));
    // Names of their own in the front matter, so the rows can be told apart.
    for (const auto& [tag, name] : std::vector<std::pair<std::string, std::string>>{
             {"alpha", "Budget, asked of Opus"}, {"beta", "Budget, asked of Sonnet"}, {"side", "Loose ideas"}}) {
      const std::string parent =
          tag == "side" ? "" : fmt::format("parent: {{\"threadId\":\"{}\",\"blockId\":\"{}\"}}\n", root, plan);
      builder.file(fmt::format("threads/{}.md", thread_id(tag)),
                   fmt::format("---\nid: \"{}\"\nname: \"{}\"\ndescription: \"\"\nmodel: \"echo:test\"\n{}"
                               "created: \"2026-03-01T09:30:00Z\"\n---\n",
                               thread_id(tag), name, parent));
    }
    builder.write();
  }

  static void TearDownTestSuite() {
    app_->invoke("shell:set_theme", {{"theme", nullptr}});
    SharedAppTest::TearDownTestSuite();
    folder_.reset();
  }

  // A fresh page in the given appearance with the canvas open and the map shown.
  void open_map(const char* theme) {
    ASSERT_EQ(app_->invoke("shell:set_theme", {{"theme", theme}})["ok"], true);
    app_->run("window.__leaving = true;");
    ASSERT_TRUE(app_->session().refresh());
    ASSERT_EQ(app_->wait_for("return window.__leaving === undefined && window.__ramifexTest !== undefined;"), true);
    app_->dismiss_first_run();
    auto opened = app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      const { store, bridge } = window.__ramifexTest;
      bridge.invoke("canvas_open", { path: arguments[0] }).then((view) => {
        store.getState().openCanvas(view);
        store.getState().setBanner(null);
        store.getState().setMapOpen(true);
        done(true);
      }, (error) => done(String(error)));
    )js",
                                   nlohmann::json::array({(folder_->path() / "Map.ramifex" / "ramifex.json").string()}));
    ASSERT_EQ(opened, true) << opened.dump();
  }

  static inline std::unique_ptr<TempDir> folder_;
};

TEST_F(ThreadMap, ListsTheTreeWithTheStandaloneHeadingAndACompareBracket) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    open_map(theme);
    auto map = app_->wait_for(kMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map["width"], 220);
    EXPECT_EQ(map["label"], "Thread map");
    EXPECT_EQ(map["rows"], nlohmann::json::parse(R"([["map-row","Thread",24],["map-row","Budget, asked of Opus",24],
      ["map-row","Budget, asked of Sonnet",24],["map-heading","Standalone",24],["map-row","Loose ideas",24]])"));
    EXPECT_EQ(map["bracket"], "M208 29 h4 V67 h-4");
    // Two elbows, the root's rail and the bracket.
    EXPECT_EQ(map["lines"], 4);
    EXPECT_EQ(map["cut"], false);
    app_->save_screenshot(std::string("thread-map-") + theme);
  }
}

TEST_F(ThreadMap, ARowRaisesItsThread) {
  open_map("light");
  ASSERT_NE(app_->wait_for(kMap), nullptr);
  const std::string side = thread_id("side");
  app_->click(fmt::format("[data-map-row='{}']", side));
  EXPECT_EQ(app_->wait_for("return document.querySelector(\"[aria-current='true']\")?.getAttribute('data-map-row') ?? null;"),
            side);
  EXPECT_EQ(app_->run("return window.__ramifexTest.store.getState().front.at(-1);"), side);
}

// Whether the pointer, pressed now at the centre of the thread's chevron, would reach it.
constexpr const char* kChevronTakesThePointer = R"js(
  const chevron = document.querySelector(`[data-window="${arguments[0]}"] .chevron`);
  const r = chevron.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return hit !== null && chevron.contains(hit);
)js";

TEST_F(ThreadMap, AWindowJustBroughtIntoViewTakesTheFirstPress) {
  open_map("light");
  ASSERT_NE(app_->wait_for(kMap), nullptr);
  // A new branch far out of view.
  auto branch = app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    const { bridge, store } = window.__ramifexTest;
    const root = store.getState().view.data.threads[arguments[0]];
    bridge.invoke("thread_branch", { anchor: { threadId: root.id, blockId: arguments[1] }, model: root.model,
                                     frame: { x: 3000, y: 3000, w: 420, h: 520 } })
      .then(([view, id]) => { store.getState().setView(view); done(id); }, (e) => done("failed: " + e));
  )js",
                                 nlohmann::json::array({thread_id("root"), block_id("plan")}));
  ASSERT_TRUE(branch.is_string() && !branch.get<std::string>().starts_with("failed")) << branch.dump();
  const std::string id = branch.get<std::string>();
  const auto args = nlohmann::json::array({id});
  ASSERT_NE(app_->wait_for("return document.querySelector(`[data-window='${arguments[0]}'] .chevron`);", args), nullptr);
  DesktopPointer pointer;
  Point origin = page_origin(*app_, pointer);

  // Each way in starts with the window out of view for a frame or two, so that the page has put
  // its content aside; the move is followed at once by the test and a real press.
  const std::vector<std::pair<std::string, std::function<nlohmann::json()>>> ways{
      {"a camera move", [&] {
         return app_->run(R"js(
           const { setCamera } = window.__ramifexTest.camera.getState();
           setCamera({ x: -2800, y: -2900, zoom: 1 });
         )js" + std::string(kChevronTakesThePointer),
                          args);
       }},
      {"the map's row", [&] {
         app_->click(fmt::format("[data-map-row='{}']", id));
         // The camera's glide ends with the window in the middle of the viewport (or its corner 40 px in).
         return app_->wait_for(R"js(
           const win = document.querySelector(`[data-window="${arguments[0]}"]`).getBoundingClientRect();
           const port = document.querySelector("[data-canvas-viewport]").getBoundingClientRect();
           const centred = Math.abs((win.left + win.right) / 2 - (port.left + port.right) / 2) < 1 || Math.abs(win.left - port.left - 40) < 1;
           if (!centred) return null;
         )js" + std::string(kChevronTakesThePointer),
                               args);
       }},
  };
  for (const auto& [name, bring] : ways) {
    SCOPED_TRACE(name);
    ASSERT_EQ(app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      window.__ramifexTest.camera.getState().setCamera({ x: 0, y: 0, zoom: 1 });
      requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
    )js"),
              true);
    const bool expanded = app_->run("return document.querySelector(`[data-window='${arguments[0]}'] .chevron`).getAttribute('aria-expanded') === 'true';",
                                    args);
    EXPECT_EQ(bring(), true);
    auto at = app_->run(R"js(
      const r = document.querySelector(`[data-window="${arguments[0]}"] .chevron`).getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    )js",
                        args);
    pointer.move_to(origin.x + at[0].get<int>(), origin.y + at[1].get<int>());
    pointer.press();
    pointer.release();
    EXPECT_EQ(app_->wait_for("return document.querySelector(`[data-window='${arguments[0]}'] .chevron`).getAttribute('aria-expanded') === arguments[1] || null;",
                             nlohmann::json::array({id, expanded ? "false" : "true"})),
              true);
  }
}

}  // namespace
}  // namespace ramifex::testing


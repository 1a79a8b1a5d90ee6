// The page shell in the real window: the start screen in both appearances, the error banner
// over the canvas screen, real clicks, keys, pointer and wheel input, the test aids, and the
// application's own HOME.
#include <fstream>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.hpp"

namespace ramifex::testing {
namespace {

// A canvas view as the native side sends it, small enough to show the canvas screen.
const nlohmann::json kTripView = nlohmann::json::parse(R"({
  "name": "Trip plans",
  "data": {"manifest": {"format": 2, "name": "Trip plans", "threadOrder": [], "ui": {}},
           "threads": {}, "shelf": [], "attachments": []},
  "busy": [], "revision": 1, "imports": [], "missing": [], "contextChars": {}})");

constexpr const char* kStartPanel = R"js(
const panel = document.querySelector("main.start .start-panel");
if (!panel || document.fonts.status !== "loaded") return null;
const box = (selector) => document.querySelector(selector).getBoundingClientRect();
const style = (selector) => getComputedStyle(document.querySelector(selector));
return { background: style("main.start").backgroundColor, width: box(".start-panel").width, radius: style(".start-panel").borderTopLeftRadius,
         title: document.getElementById("start-title").textContent, titleSize: style("#start-title").fontSize,
         sub: document.querySelector(".start-sub").textContent, subSize: style(".start-sub").fontSize,
         buttons: [...document.querySelectorAll(".start-btn")].map((b) => b.textContent),
         primaryHeight: box(".start-primary").height, primaryFill: style(".start-primary").backgroundColor,
         secondaryHeight: box(".start-secondary").height };
)js";

constexpr const char* kBanner = R"js(
const banner = document.querySelector(".banner[role=alert]");
if (!banner) return null;
const style = getComputedStyle(banner);
return { text: banner.querySelector(".banner-text").textContent, background: style.backgroundColor,
         color: style.color, padding: style.padding, zIndex: style.zIndex };
)js";

class StartScreen : public SharedAppTest {
 protected:
  // A fresh page on a system of the given appearance, with no stored choice, once start-up
  // has settled and the fonts are in.
  void fresh_page(const char* system_theme) {
    ASSERT_EQ(app_->invoke("shell:set_theme", {{"theme", system_theme}})["ok"], true);
    app_->run("localStorage.removeItem('ramifex.theme'); window.__leaving = true;");
    ASSERT_TRUE(app_->session().refresh());
    // The refresh may answer before the old page has gone.
    ASSERT_EQ(app_->wait_for("return window.__leaving === undefined && window.__ramifexTest !== undefined;"), true);
    app_->dismiss_first_run();
    app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      const faces = ['650 40px "Space Grotesk"', '600 15px "Space Grotesk"', '15px "Space Grotesk"'];
      Promise.all(faces.map((face) => document.fonts.load(face))).then(() => document.fonts.ready).then(() => done(true));
    )js");
    ASSERT_NE(app_->wait_for(kStartPanel), nullptr);
    // Replies come in order: once this take is answered, the page's own first take is too.
    app_->run_async(R"js(
      const done = arguments[arguments.length - 1];
      window.__ramifexTest.bridge.invoke("open_request_take").then(done, done);
    )js");
    // Until the command kernel serves the open-request command, the page's first take reports
    // that it is missing; that banner is dismissed like any other.
    auto banner = app_->run(kBanner);
    if (!banner.is_null()) {
      EXPECT_EQ(banner["text"], "Command open_request_take not found");
      app_->click(".banner-dismiss");
    }
    EXPECT_EQ(app_->run(kBanner), nullptr);
  }

  nlohmann::json centre_of(const std::string& css) {
    return app_->run(R"js(
      const r = document.querySelector(arguments[0]).getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    )js",
                     nlohmann::json::array({css}));
  }

  static void TearDownTestSuite() {
    app_->invoke("shell:set_theme", {{"theme", nullptr}});
    SharedAppTest::TearDownTestSuite();
  }
};

TEST_F(StartScreen, ShowsItsPanelInBothAppearances) {
  const std::pair<const char*, const char*> themes[] = {{"light", "rgb(243, 241, 236)"}, {"dark", "rgb(6, 7, 10)"}};
  for (const auto& [theme, background] : themes) {
    SCOPED_TRACE(theme);
    fresh_page(theme);
    auto panel = app_->run(kStartPanel);
    EXPECT_EQ(panel["background"], background);
    EXPECT_EQ(panel["width"], 420);
    EXPECT_EQ(panel["radius"], "18px");
    EXPECT_EQ(panel["title"], "Ramifex");
    EXPECT_EQ(panel["titleSize"], "40px");
    EXPECT_EQ(panel["sub"], "Branching AI conversations.");
    EXPECT_EQ(panel["subSize"], "16px");
    EXPECT_EQ(panel["buttons"], nlohmann::json({"New canvas…", "Open canvas…", "Models & keys"}));
    EXPECT_EQ(panel["primaryHeight"], 44);
    EXPECT_EQ(panel["secondaryHeight"], 44);
    EXPECT_EQ(panel["primaryFill"], "rgb(217, 160, 78)");
    app_->save_screenshot(std::string("start-screen-") + theme);
  }
}

TEST_F(StartScreen, OffersTheTestAidsWhenDriven) {
  fresh_page("light");
  EXPECT_EQ(app_->run("return typeof window.__ramifexTest.store.getState().openCanvas;"), "function");
}

TEST_F(StartScreen, BannerOverTheCanvasScreenGoesWithItsButton) {
  fresh_page("light");
  app_->run(R"js(
    const store = window.__ramifexTest.store.getState();
    store.openCanvas(arguments[0]);
    store.setBanner("Couldn't reopen Trip plans: io: No such file or directory (os error 2)");
  )js",
            nlohmann::json::array({kTripView}));
  auto banner = app_->wait_for(kBanner);
  EXPECT_EQ(banner["text"], "Couldn't reopen Trip plans: io: No such file or directory (os error 2)");
  EXPECT_EQ(banner["background"], "rgb(253, 232, 232)");
  EXPECT_EQ(banner["color"], "rgb(138, 28, 28)");
  EXPECT_EQ(banner["padding"], "8px 16px");
  EXPECT_EQ(banner["zIndex"], "6");
  EXPECT_EQ(app_->run("return document.querySelector('.canvas-title-button').getAttribute('aria-label');"), "Trip plans");
  EXPECT_EQ(app_->run("return document.querySelector('main.start');"), nullptr);
  app_->save_screenshot("canvas-screen-banner");

  app_->click("button[aria-label='Dismiss error']");
  EXPECT_EQ(app_->run(kBanner), nullptr);
  EXPECT_EQ(app_->run("return window.__ramifexTest.store.getState().banner;"), nullptr);
}

TEST_F(StartScreen, PointerKeysAndWheelReachThePage) {
  fresh_page("light");
  auto at = centre_of(".start-text");
  ASSERT_TRUE(app_->session().perform_actions(
      {pointer_input({pointer_move(at[0], at[1], 50), pointer_down(), pointer_up()})}));
  EXPECT_NE(app_->wait_for("return document.querySelector('[role=dialog]')?.getAttribute('aria-labelledby');"),
            nullptr);
  EXPECT_EQ(app_->run("return document.querySelector('[role=dialog] h2').textContent;"), "Models & keys");

  ASSERT_TRUE(app_->session().perform_actions({key_input({}, kEscapeKey)}));
  EXPECT_EQ(app_->wait_for("return document.querySelector('[role=dialog]') === null;"), true);

  app_->run(R"js(
    window.__inputSeen = { wheel: [], keys: [] };
    document.addEventListener("wheel", (e) => window.__inputSeen.wheel.push(e.deltaY), { passive: true });
    document.addEventListener("keydown", (e) => window.__inputSeen.keys.push([e.key, e.ctrlKey]));
  )js");
  auto middle = centre_of("main.start");
  ASSERT_TRUE(app_->session().perform_actions({wheel_input(middle[0], middle[1], 0, 120)}));
  ASSERT_TRUE(app_->session().perform_actions({key_input({kControlKey}, "k")}));
  auto seen = app_->wait_for(
      "const s = window.__inputSeen; return s.wheel.length > 0 && s.keys.length >= 2 ? s : null;");
  // The first wheel event carries the turn; GTK may follow it with events that end the scroll.
  EXPECT_GT(seen["wheel"][0].get<double>(), 0);
  EXPECT_EQ(seen["keys"], nlohmann::json::parse(R"([["Control", true], ["k", true]])"));
}

// The Documents folder comes from the desktop's folder settings under the driver's own HOME.
TEST(AppHome, IsTheDriversOwnFolder) {
  AppDriver app;
  std::filesystem::create_directories(app.config_dir());
  std::filesystem::create_directories(app.home() / "Papers");
  std::ofstream(app.config_dir() / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  app.launch();
  auto reply = app.invoke("shell:documents_dir");
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["value"], (app.home() / "Papers").string());
}

}  // namespace
}  // namespace ramifex::testing

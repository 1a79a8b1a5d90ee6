// The real window: the page from the embedded assets, its fonts, palette and stored theme,
// and a screenshot kept for the CI artifacts.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.hpp"

namespace ramifex::testing {
namespace {

constexpr const char* kDarkBackground = "rgb(6, 7, 10)";
constexpr const char* kLightBackground = "rgb(246, 245, 241)";

// Stores (or removes) the theme choice, reloads, and reads what the palette gives.
constexpr const char* kApplyStoredTheme = R"js(
const [stored] = arguments;
if (stored === null) localStorage.removeItem("ramifex.theme"); else localStorage.setItem("ramifex.theme", stored);
)js";

constexpr const char* kReadTheme = R"js(
return { attribute: document.documentElement.getAttribute("data-theme"),
         background: getComputedStyle(document.body).backgroundColor };
)js";

class MainWindow : public SharedAppTest {};

TEST_F(MainWindow, ShowsThePageFromTheEmbeddedAssets) {
  auto url = app_->session().current_url();
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, kPageUrl);

  auto page = app_->run_async(R"js(
    const done = arguments[arguments.length - 1];
    (async () => {
      const documentResponse = await fetch("/index.html");
      const script = await fetch(document.querySelector('script[type="module"]').src);
      const missing = await fetch("/assets/missing.js");
      const text = await document.fonts.load('600 15px "Space Grotesk"', "R");
      const mono = await document.fonts.load('15px "IBM Plex Mono"', "R");
      done({ title: document.title,
             root: document.getElementById("root") !== null,
             start: document.querySelector("main.start") !== null,
             documentType: documentResponse.headers.get("content-type"),
             policy: documentResponse.headers.get("content-security-policy") || "",
             scriptType: script.headers.get("content-type"),
             missing: missing.status,
             textFaces: text.map((face) => face.status),
             monoFaces: mono.map((face) => face.status),
             bodyFont: getComputedStyle(document.body).fontFamily });
    })().catch((error) => done({ error: String(error) }));
  )js");
  ASSERT_FALSE(page.contains("error")) << page.dump();
  EXPECT_EQ(page["title"], "Ramifex");
  EXPECT_TRUE(page["root"]);
  EXPECT_TRUE(page["start"]);
  EXPECT_EQ(page["documentType"], "text/html");
  EXPECT_EQ(page["scriptType"], "text/javascript");
  EXPECT_EQ(page["missing"], 404);
  EXPECT_NE(page["policy"].get<std::string>().find("default-src 'self'"), std::string::npos);
  EXPECT_EQ(page["textFaces"], nlohmann::json({"loaded"}));
  EXPECT_EQ(page["monoFaces"], nlohmann::json({"loaded"}));
  EXPECT_EQ(page["bodyFont"].get<std::string>().rfind("\"Space Grotesk\"", 0), 0u) << page["bodyFont"];
}

// The choice in the settings decides once the page has read it; "auto" follows the system.
// The system's appearance is switched through the page's own window-theme operation.
TEST_F(MainWindow, PaletteFollowsTheChosenThemeThenTheSystem) {
  struct Case {
    const char* chosen;
    const char* system;
    nlohmann::json attribute;
    const char* background;
  };
  const Case cases[] = {
      {"dark", "light", "dark", kDarkBackground},
      {"light", "dark", "light", kLightBackground},
      {"auto", "dark", nullptr, kDarkBackground},
      {"auto", "light", nullptr, kLightBackground},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " on a " + c.system + " system");
    ASSERT_EQ(app_->invoke("theme_set", {{"theme", c.chosen}})["value"]["theme"], c.chosen);
    auto reply = app_->invoke("shell:set_theme", {{"theme", c.system}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    app_->run(kApplyStoredTheme, nlohmann::json::array({c.attribute}));
    ASSERT_TRUE(app_->session().refresh());
    app_->dismiss_first_run();
    auto theme = app_->run(kReadTheme);
    EXPECT_EQ(theme["attribute"], c.attribute);
    EXPECT_EQ(theme["background"], c.background);
  }
  app_->invoke("theme_set", {{"theme", "auto"}});
  app_->invoke("shell:set_theme", {{"theme", nullptr}});
  app_->run(kApplyStoredTheme, nlohmann::json::array({nullptr}));
}

TEST_F(MainWindow, ScreenshotOfTheWindow) { app_->save_screenshot("main-window"); }

TEST(StoredTheme, SurvivesARestart) {
  AppDriver app;
  app.launch();
  ASSERT_EQ(app.invoke("theme_set", {{"theme", "dark"}})["value"]["theme"], "dark");
  app.quit();
  app.launch();
  ASSERT_EQ(app.wait_for("return document.documentElement.getAttribute('data-theme') === 'dark';"), true);
  auto theme = app.run(kReadTheme);
  EXPECT_EQ(theme["attribute"], "dark");
  EXPECT_EQ(theme["background"], kDarkBackground);
}

}  // namespace
}  // namespace ramifex::testing

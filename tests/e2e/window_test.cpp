// The real window: the page from the embedded assets, its fonts, palette and stored theme,
// its icon, and a screenshot kept for the CI artifacts.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tests/e2e/e2e_session.hpp"

// After gtest and the session: Xlib defines None, Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

struct IconImage {
  unsigned long width;
  unsigned long height;
  std::vector<std::uint32_t> argb;
};

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// The application's top-level windows on the screen. Xvfb runs no window manager, so they
// are the root's mapped children, known by their class.
std::vector<Window> application_windows(Display* display) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    XClassHint hint{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (!XGetClassHint(display, children[i], &hint)) continue;
    if (std::string(hint.res_name) == "ramifex") found.push_back(children[i]);
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  XFree(children);
  return found;
}

// The images a window's _NET_WM_ICON holds: each its width, its height and that many pixels
// of ARGB.
std::vector<IconImage> window_icons(Display* display, Window window) {
  constexpr long kWholeProperty = 1L << 24;  // in 32-bit items: far more than any icon list
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<IconImage> images;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, kWholeProperty, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
      !data) {
    return images;
  }
  const auto* items = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
  for (unsigned long at = 0; format == 32 && count - at >= 2;) {
    IconImage image{items[at], items[at + 1], {}};
    at += 2;
    if (count - at < image.width * image.height) break;
    image.argb.assign(items + at, items + at + image.width * image.height);
    at += image.width * image.height;
    images.push_back(std::move(image));
  }
  XFree(data);
  return images;
}

// A PNG file's pixels as the window's icon carries them.
std::vector<std::uint32_t> png_argb(const std::string& path) {
  std::vector<std::uint32_t> argb;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf) {
    ADD_FAILURE() << "cannot read " << path;
    return argb;
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
    const guchar* row = pixels + y * gdk_pixbuf_get_rowstride(pixbuf);
    for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
      const guchar* p = row + x * channels;
      const std::uint32_t alpha = channels == 4 ? p[3] : 0xff;
      argb.push_back(alpha << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
    }
  }
  g_object_unref(pixbuf);
  return argb;
}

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

// The taskbar and the window switcher show what the window carries: the application's icon
// at every size it is drawn in, 32 × 32 among them, pixel for pixel as drawn.
TEST_F(MainWindow, CarriesTheApplicationsIcon) {
  struct Drawn {
    unsigned long size;
    const char* file;  // in app/icons
  };
  const Drawn drawn[] = {{32, "32x32.png"}, {128, "128x128.png"}, {256, "128x128@2x.png"}};
  DisplayPtr display(XOpenDisplay(nullptr), &XCloseDisplay);
  ASSERT_TRUE(display) << "no X display";
  auto windows = application_windows(display.get());
  ASSERT_EQ(windows.size(), 1u);
  auto icons = window_icons(display.get(), windows[0]);
  ASSERT_EQ(icons.size(), std::size(drawn));
  for (std::size_t i = 0; i < icons.size(); ++i) {
    SCOPED_TRACE(drawn[i].file);
    EXPECT_EQ(icons[i].width, drawn[i].size);
    EXPECT_EQ(icons[i].height, drawn[i].size);
    EXPECT_EQ(icons[i].argb, png_argb(std::string(RAMIFEX_SOURCE_DIR) + "/app/icons/" + drawn[i].file));
  }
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

// A small W3C WebDriver client over loopback HTTP, and the WebKitWebDriver service it talks
// to, for driving the real window in end-to-end tests and the start-up benchmark.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

namespace ramifex::testing {

// WebKitWebDriver listening on a free loopback port; stopped when this goes away.
class WebDriverService {
 public:
  // Starts `driver` with `environment` added to this process's environment ("NAME=value"
  // entries) and `args` after its port, and waits until it answers. With `output`, the driver's
  // standard output and error, which the browsers it starts inherit, are appended to that file
  // instead of this process's.
  static std::expected<std::unique_ptr<WebDriverService>, std::string> start(
      const std::string& driver, const std::vector<std::string>& environment,
      const std::optional<std::filesystem::path>& output = std::nullopt, const std::vector<std::string>& args = {});
  ~WebDriverService();
  WebDriverService(const WebDriverService&) = delete;
  WebDriverService& operator=(const WebDriverService&) = delete;

  const std::string& url() const { return url_; }
  pid_t pid() const { return pid_; }

 private:
  WebDriverService(pid_t pid, std::string url) : pid_(pid), url_(std::move(url)) {}
  pid_t pid_;
  std::string url_;
};

// A free port on 127.0.0.1 at the time of asking.
int free_loopback_port();

// Starts `program` with `args`, its environment this process's with `environment` added, and its
// output sent to `output` when given, as in WebDriverService::start.
std::expected<pid_t, std::string> spawn_with_environment(
    const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& environment,
    const std::optional<std::filesystem::path>& output = std::nullopt);

// One session: the browser it starts lives as long as the session.
class WebDriverSession {
 public:
  // Capabilities for a WebKitGTK browser program started with `args`.
  static nlohmann::json browser_capabilities(const std::string& browser_name, const std::string& binary,
                                             const std::vector<std::string>& args);

  // `limit`: how long the driver may take to answer, which includes starting the browser: on
  // a busy machine that alone took well over a minute.
  static std::expected<std::unique_ptr<WebDriverSession>, std::string> create(
      const std::string& service_url, const nlohmann::json& capabilities,
      std::chrono::seconds limit = std::chrono::minutes(5));
  ~WebDriverSession();
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  // The script's return value; the script sees `arguments` as W3C defines.
  std::expected<nlohmann::json, std::string> execute(const std::string& script,
                                                     const nlohmann::json& args = nlohmann::json::array());
  // As `execute`, for a script that finishes by calling its last argument with the result.
  std::expected<nlohmann::json, std::string> execute_async(const std::string& script,
                                                           const nlohmann::json& args = nlohmann::json::array());
  std::expected<std::string, std::string> current_url();
  std::expected<void, std::string> refresh();
  // Gives the top-level window this outer size (WebDriver's "Set Window Rect").
  std::expected<void, std::string> set_window_size(int width, int height);
  // `frame`: an element reference from `find_element`, or null for the top frame.
  std::expected<void, std::string> switch_to_frame(const nlohmann::json& frame);
  std::expected<nlohmann::json, std::string> find_element(const std::string& css);
  // A real click at the element's centre, after scrolling it into view.
  std::expected<void, std::string> click(const nlohmann::json& element);
  // Types `text` into the element (W3C key codes such as "\uE007", Enter, included).
  std::expected<void, std::string> send_keys(const nlohmann::json& element, const std::string& text);
  // The element's rendered text.
  std::expected<std::string, std::string> text(const nlohmann::json& element);
  // Runs input sources (pointer_input, key_input, wheel_input) tick by tick together, then
  // releases whatever they left pressed.
  std::expected<void, std::string> perform_actions(const std::vector<nlohmann::json>& sources);
  // The window's screenshot as PNG bytes.
  std::expected<std::string, std::string> screenshot_png();

 private:
  WebDriverSession(std::string url) : url_(std::move(url)) {}
  std::expected<nlohmann::json, std::string> command(const char* method, const std::string& path,
                                                     const nlohmann::json& body = nullptr);
  std::string url_;
};

// Input sources for WebDriverSession::perform_actions. Coordinates are CSS pixels of the
// viewport; durations are milliseconds.
nlohmann::json pointer_input(std::vector<nlohmann::json> steps);
nlohmann::json pointer_move(int x, int y, int duration_ms = 0);
nlohmann::json pointer_down(int button = 0);
nlohmann::json pointer_up(int button = 0);
// Presses `held` (e.g. kControlKey) in order, types `key`, releases them in reverse order.
nlohmann::json key_input(const std::vector<std::string>& held, const std::string& key);
// A wheel turn at (x, y) by (dx, dy) pixels.
nlohmann::json wheel_input(int x, int y, int dx, int dy);

inline constexpr const char* kControlKey = "\uE009";
inline constexpr const char* kEnterKey = "\uE007";
inline constexpr const char* kEscapeKey = "\uE00C";
inline constexpr const char* kTabKey = "\uE004";
inline constexpr const char* kShiftKey = "\uE008";
inline constexpr const char* kAltKey = "\uE00A";
// Releases every key held down by the keys sent before it.
inline constexpr const char* kReleaseKeys = "\uE000";

}  // namespace ramifex::testing

// A small W3C WebDriver client over loopback HTTP, and the WebKitWebDriver service it talks
// to, for driving the real window in end-to-end tests and the start-up benchmark.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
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
  // entries) and waits until it answers.
  static std::expected<std::unique_ptr<WebDriverService>, std::string> start(
      const std::string& driver, const std::vector<std::string>& environment);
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

// One session: the browser it starts lives as long as the session.
class WebDriverSession {
 public:
  // Capabilities for a WebKitGTK browser program started with `args`.
  static nlohmann::json browser_capabilities(const std::string& browser_name, const std::string& binary,
                                             const std::vector<std::string>& args);

  static std::expected<std::unique_ptr<WebDriverSession>, std::string> create(const std::string& service_url,
                                                                              const nlohmann::json& capabilities);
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
  // `frame`: an element reference from `find_element`, or null for the top frame.
  std::expected<void, std::string> switch_to_frame(const nlohmann::json& frame);
  std::expected<nlohmann::json, std::string> find_element(const std::string& css);
  // The window's screenshot as PNG bytes.
  std::expected<std::string, std::string> screenshot_png();

 private:
  WebDriverSession(std::string url) : url_(std::move(url)) {}
  std::expected<nlohmann::json, std::string> command(const char* method, const std::string& path,
                                                     const nlohmann::json& body = nullptr);
  std::string url_;
};

}  // namespace ramifex::testing

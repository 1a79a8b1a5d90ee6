// The real application driven by WebKitWebDriver, with its own home, data, cache and config
// folders, and the page-side scripts the tests run in it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.hpp"
#include "tests/support/webdriver.hpp"

namespace ramifex::testing {

// Who starts the application: WebKitWebDriver, for the session's life; or the test itself,
// with the driver attached to its inspector, so that a session lost with the page's web
// process (the driver ends it then) can be followed by a new one in the same application.
enum class AppStart { ByDriver, ByTest };

class AppDriver {
 public:
  // `environment`: more "NAME=value" entries for the application, after HOME and the XDG
  // folders, which all lie in this driver's own temporary folder.
  // `program`: the executable to start, the build's own unless a test names another.
  explicit AppDriver(std::vector<std::string> environment = {}, std::filesystem::path program = RAMIFEX_EXE,
                     AppStart start = AppStart::ByDriver);
  ~AppDriver();
  AppDriver(const AppDriver&) = delete;
  AppDriver& operator=(const AppDriver&) = delete;
  // The application's HOME.
  std::filesystem::path home() const { return home_ / "home"; }
  std::filesystem::path config_dir() const { return home_ / "config"; }
  // XDG_DATA_HOME: the application's data folder is its bundle identifier inside it.
  std::filesystem::path data_dir() const { return home_ / "data"; }
  // The file that the application's standard output and error (and its driver's) go to; the
  // test's own output receives a copy when the driver goes away.
  std::filesystem::path output() const { return home_ / "output.log"; }
  // Starts the application (again); the previous session, if any, ends first. A fresh
  // application has no usable provider, so its first-run settings dialog is waited for and
  // closed before this returns.
  void launch();
  // Waits for the page's first-run settings dialog and closes it with its "Done".
  void dismiss_first_run();
  // A new session in the running application, once it takes one (AppStart::ByTest).
  void reconnect();
  // Ends the session; the application quits.
  void quit();
  WebDriverSession& session() { return *session_; }
  // The application's process when the test started it (AppStart::ByTest), else 0.
  pid_t app_pid() const { return app_pid_; }

  // Invokes `cmd` through the page's transport as the page does; the reply item
  // {id, ok, value | error}.
  nlohmann::json invoke(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // As invoke, with arguments that JSON cannot carry to the page, made there by a JavaScript
  // expression (a typed array, a text with a lone surrogate).
  nlohmann::json invoke_expression(const std::string& cmd, const std::string& args_expression);

  // Runs a synchronous script and fails the test on a WebDriver error.
  nlohmann::json run(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
  nlohmann::json run_async(const std::string& script, const nlohmann::json& args = nlohmann::json::array());

  // Runs `script` until it returns something other than null or false; that value, or null
  // (and a test failure) when `limit` passes first. The limit only turns a hang into a failure:
  // on a busy machine the application alone may take half a minute to show its first page.
  nlohmann::json wait_for(const std::string& script, const nlohmann::json& args = nlohmann::json::array(),
                          std::chrono::milliseconds limit = std::chrono::minutes(2));
  // A real click on the first element that `css` selects.
  void click(const std::string& css);
  // Keeps a screenshot of the window as E2E_ARTIFACTS_DIR/{name}.png.
  void save_screenshot(const std::string& name);

 private:
  static std::string invoke_script(std::string_view args_expression);
  // As run and run_async, without noting the script as the test's step.
  nlohmann::json execute(const std::string& script, const nlohmann::json& args);
  nlohmann::json execute_async(const std::string& script, const nlohmann::json& args);

  std::unique_ptr<WebDriverSession> new_session();

  TempDir home_;
  std::filesystem::path program_;
  AppStart start_;
  std::vector<std::string> environment_;
  int inspector_port_ = 0;
  pid_t app_pid_ = 0;  // the application the test started
  std::unique_ptr<WebDriverService> service_;
  std::unique_ptr<WebDriverSession> session_;
};

// One running application for all tests of a suite.
class SharedAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = new AppDriver();
    app_->launch();
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static inline AppDriver* app_ = nullptr;
};

// Every file under `folder` that holds `text`.
std::vector<std::string> files_holding(const std::filesystem::path& folder, const std::string& text);

// The address the application shows its page at.
inline constexpr const char* kPageUrl = "ramifex://app/index.html";
// The page's store, as an expression for the scripts tests run in the page.
inline constexpr const char* kStore = "window.__ramifexTest.store.getState()";

}  // namespace ramifex::testing

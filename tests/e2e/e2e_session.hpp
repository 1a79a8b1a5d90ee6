// The real application driven by WebKitWebDriver, with its own data and cache folders, and
// the page-side scripts the tests run in it.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.hpp"
#include "tests/support/webdriver.hpp"

namespace ramifex::testing {

class AppDriver {
 public:
  AppDriver();
  // Starts the application (again); the previous session, if any, ends first.
  void launch();
  // Ends the session; the application quits.
  void quit() { session_.reset(); }
  WebDriverSession& session() { return *session_; }

  // Invokes `cmd` through the page's transport as the page does; the reply item
  // {id, ok, value | error}.
  nlohmann::json invoke(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());

  // Runs a synchronous script and fails the test on a WebDriver error.
  nlohmann::json run(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
  nlohmann::json run_async(const std::string& script, const nlohmann::json& args = nlohmann::json::array());

 private:
  TempDir home_;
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

// The address the application shows its page at.
inline constexpr const char* kPageUrl = "ramifex://app/index.html";

}  // namespace ramifex::testing

#include "app/start.hpp"

#include <gtest/gtest.h>

namespace ramifex::app {
namespace {

TEST(StartOptions, AutomationIsTakenOutAndEverythingElseGoesToTheShell) {
  struct Case {
    std::vector<const char*> argv;
    bool automation;
    std::vector<std::string> shell_args;
  };
  const Case cases[] = {
      {{"ramifex"}, false, {"ramifex"}},
      {{"ramifex", "--automation"}, true, {"ramifex"}},
      {{"ramifex", "/c.ramifex", "--automation"}, true, {"ramifex", "/c.ramifex"}},
      {{"ramifex", "--automation=1"}, false, {"ramifex", "--automation=1"}},
      {{"--automation"}, false, {"--automation"}},  // the program's own name is never an option
  };
  for (const auto& c : cases) {
    auto options = parse_start_options(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(options.automation, c.automation);
    EXPECT_EQ(options.shell_args, c.shell_args);
  }
}

}  // namespace
}  // namespace ramifex::app

/*
 * Feeds argument lists to parse_start_options and checks the automation switch and the paths that
 * come out.
 */
#include "app/start.hpp"

#include <gtest/gtest.h>

namespace ramifex::app {
namespace {

TEST(StartOptions, AutomationIsASwitchAndEveryOtherPlainArgumentIsAPath) {
  struct Case {
    std::vector<const char*> argv;
    bool automation;
    std::vector<std::string> paths;
  };
  // Only the exact word turns the switch on: --automation=1 is dropped without effect, while -x
  // has a single dash and is kept as a path.
  const Case cases[] = {
      {{"ramifex"}, false, {}},
      {{"ramifex", "--automation"}, true, {}},
      {{"ramifex", "/c.ramifex", "--automation"}, true, {"/c.ramifex"}},
      {{"ramifex", "--automation=1", "Plan.ramifex", "-x"}, false, {"Plan.ramifex", "-x"}},
      {{"--automation"}, false, {}},  // the program's own name is never an option
      {{"ramifex", "--ramifex-extractX"}, false, {}},
  };
  for (const auto& c : cases) {
    auto options = parse_start_options(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(options.automation, c.automation);
    EXPECT_EQ(options.paths, c.paths);
  }
}

}  // namespace
}  // namespace ramifex::app

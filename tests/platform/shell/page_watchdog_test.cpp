#include "platform/shell/page_watchdog.hpp"

#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kSecondNs = 1'000'000'000;

// The page's own running time judges it, so a page that only waited for a CPU on a loaded
// machine is not taken for a hung one.
TEST(PageWatchdog, APingUnansweredWhileThePageRanForMoreThanFiveSecondsIsAHang) {
  struct Case {
    std::optional<std::int64_t> page_ran;
    std::int64_t previous_tick;
    std::int64_t now;
    bool hung;
  };
  const Case cases[] = {
      {std::nullopt, 99 * kSecond, 100 * kSecond, false},   // no web process known
      {5 * kSecondNs, 99 * kSecond, 100 * kSecond, false},  // exactly five seconds run
      {5 * kSecondNs + 1, 99 * kSecond, 100 * kSecond, true},
      {kSecondNs, 99 * kSecond, 100 * kSecond, false},      // out for long, but starved of CPU
      {6 * kSecondNs, 98 * kSecond, 100 * kSecond, true},   // a tick two seconds late still judges
      {6 * kSecondNs, 98 * kSecond - 1, 100 * kSecond, false},  // the shell itself was held up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_hung(c.page_ran, c.previous_tick, c.now), c.hung)
        << (c.page_ran ? *c.page_ran : -1) << " " << c.previous_tick << " " << c.now;
  }
}

}  // namespace
}  // namespace ramifex::shell

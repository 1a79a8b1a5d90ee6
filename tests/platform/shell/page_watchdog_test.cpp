#include "platform/shell/page_watchdog.hpp"

#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

constexpr std::int64_t kSecond = 1'000'000;

TEST(PageWatchdog, APingUnansweredForMoreThanFiveSecondsOfOnTimeTicksIsAHang) {
  struct Case {
    std::optional<std::int64_t> ping_sent;
    std::int64_t previous_tick;
    std::int64_t now;
    bool hung;
  };
  const Case cases[] = {
      {std::nullopt, 99 * kSecond, 100 * kSecond, false},                // answered
      {95 * kSecond, 99 * kSecond, 100 * kSecond, false},                // exactly five seconds out
      {95 * kSecond - 1, 99 * kSecond, 100 * kSecond, true},             // just over
      {90 * kSecond, 98 * kSecond, 100 * kSecond, true},                 // a tick two seconds late still judges
      {90 * kSecond, 98 * kSecond - 1, 100 * kSecond, false},            // the shell itself was held up
      {0, 0, 100 * kSecond, false},                                      // the first tick after a long stall
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_hung(c.ping_sent, c.previous_tick, c.now), c.hung)
        << (c.ping_sent ? *c.ping_sent : -1) << " " << c.previous_tick << " " << c.now;
  }
}

}  // namespace
}  // namespace ramifex::shell

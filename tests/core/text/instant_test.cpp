/*
 * Checks the conversion between RFC 3339 text and an instant, held as whole seconds since 1970 in
 * UTC plus nanoseconds. Formatting has one form for each instant, while parsing accepts several
 * spellings and offsets that lead to the same value.
 */
#include "core/text/instant.hpp"

#include <gtest/gtest.h>

namespace ramifex::text {
namespace {

constexpr std::int64_t MARCH_1_2026_0930 = 1'772'357'400;

// The fraction takes the shortest of 0, 3, 6 or 9 digits that loses nothing: 125'000 ns becomes
// .000125. Nanoseconds count forward even before 1970, so -1 s plus 500'000'000 ns is
// 23:59:59.500.
TEST(Instant, FormatTable) {
  const struct {
    Instant instant;
    const char* text;
  } cases[] = {
      {{MARCH_1_2026_0930, 0}, "2026-03-01T09:30:00Z"},
      {{MARCH_1_2026_0930, 250'000'000}, "2026-03-01T09:30:00.250Z"},
      {{MARCH_1_2026_0930, 125'000}, "2026-03-01T09:30:00.000125Z"},
      {{MARCH_1_2026_0930, 1}, "2026-03-01T09:30:00.000000001Z"},
      {{MARCH_1_2026_0930, 999'999'999}, "2026-03-01T09:30:00.999999999Z"},
      {{MARCH_1_2026_0930, 100'000'000}, "2026-03-01T09:30:00.100Z"},
      {{0, 0}, "1970-01-01T00:00:00Z"},
      {{-1, 500'000'000}, "1969-12-31T23:59:59.500Z"},
      {{951'782'400, 0}, "2000-02-29T00:00:00Z"},
      {{-62'167'219'200, 0}, "0000-01-01T00:00:00Z"},
      {{253'402'300'799, 0}, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(c.instant), c.text);
    const auto back = parse_rfc3339(c.text);
    ASSERT_TRUE(back.has_value()) << c.text << ": " << back.error();
    EXPECT_EQ(*back, c.instant) << c.text;
  }
}

// The offset is subtracted to reach UTC: 11:00 at +01:30 is 09:30, and 23:30 at -10:00 is 09:30 on
// the next day.
TEST(Instant, ParsesOtherOffsetsIntoUtc) {
  const Instant expected{MARCH_1_2026_0930, 250'000'000};
  for (const char* text : {"2026-03-01T09:30:00.25Z", "2026-03-01t09:30:00.250z",
                           "2026-03-01 09:30:00.25Z",
                           "2026-03-01T11:00:00.25+01:30", "2026-02-28T23:30:00.250-10:00",
                           "2026-03-01T09:30:00.250000000-00:00"}) {
    const auto instant = parse_rfc3339(text);
    ASSERT_TRUE(instant.has_value()) << text << ": " << instant.error();
    EXPECT_EQ(*instant, expected) << text;
  }
}

// The last two texts are well formed, but their offsets carry them out of the years 0000 to 9999
// in UTC.
TEST(Instant, RefusesWhatIsNotRfc3339) {
  for (const char* text : {"", "2026-03-01", "2026-03-01T09:30:00", "2026-03-01_09:30:00Z",
                           "2026-3-01T09:30:00Z", "2026-13-01T09:30:00Z", "2026-02-29T09:30:00Z",
                           "2026-03-01T24:00:00Z", "2026-03-01T09:60:00Z", "2026-03-01T09:30:60Z",
                           "2026-03-01T09:30:00.Z", "2026-03-01T09:30:00.1234567890Z",
                           "2026-03-01T09:30:00+0100", "2026-03-01T09:30:00+24:00",
                           "2026-03-01T09:30:00Zx", "+2026-03-01T09:30:00Z",
                           "0000-01-01T00:30:00+01:00", "9999-12-31T23:30:00-01:00"}) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
}

TEST(Instant, OrdersByTime) {
  const Instant a{10, 5};
  EXPECT_LT(a, (Instant{10, 6}));
  EXPECT_LT(a, (Instant{11, 0}));
  EXPECT_GT(a, (Instant{9, 999'999'999}));
  EXPECT_EQ(a, (Instant{10, 5}));
  const Instant now = Instant::now();
  EXPECT_LT(now.nanos, 1'000'000'000u);
  // A loose lower bound, 730 days before the constant, so the check only needs a roughly set
  // clock.
  EXPECT_GT(now.seconds, MARCH_1_2026_0930 - 86'400 * 365 * 2);
}

}  // namespace
}  // namespace ramifex::text

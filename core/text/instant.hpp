#pragma once
// A point in time in UTC with nanosecond precision, and its RFC 3339 text form: UTC, "Z",
// a fraction of a second only when not zero (3, 6 or 9 digits). Seconds are 64-bit so the
// years 0000 to 9999 all fit.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ramifex::text {

struct Instant {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  std::uint32_t nanos = 0;   // 0 to 999'999'999

  static Instant now();

  auto operator<=>(const Instant&) const = default;
  bool operator==(const Instant&) const = default;
};

// "2026-03-01T09:30:00Z", "2026-03-01T09:30:00.250Z", "2026-03-01T09:30:00.000125Z".
std::string format_rfc3339(Instant instant);

// Reads an RFC 3339 date and time with any offset ("Z", "z" or "+hh:mm"/"-hh:mm"; "T", "t"
// or a space between date and time; a fraction of 1 to 9 digits) and converts it to UTC.
// The error is a short sentence naming what does not read. Results outside the years 0000
// to 9999 in UTC are refused, so every instant read can be written again.
std::expected<Instant, std::string> parse_rfc3339(std::string_view text);

}  // namespace ramifex::text

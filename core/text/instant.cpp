/*
 * Converts between instants, held as whole seconds since 1970 plus nanoseconds, and RFC 3339 text.
 * Formatting splits the seconds into a day number and a second of the day, then turns the day into
 * a civil date. Parsing goes the other way: a Scanner reads the fields in order, the date becomes
 * a day number and the offset is subtracted to reach UTC. Division rounds down throughout, so the
 * nanoseconds stay non-negative for times before 1970.
 */
#include "core/text/instant.hpp"

#include <chrono>
#include <fmt/format.h>

namespace ramifex::text {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86'400;
constexpr std::uint32_t NANOS_PER_SECOND = 1'000'000'000;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (exact for any year).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // The year is counted from March, which puts the leap day at its end. January 1970 thus belongs
  // to year 1969, and 1 January is day 306 of it.
  year -= month <= 2 ? 1 : 0;
  // An era is 400 years, or 146,097 days. Subtracting 399 first makes negative years round down:
  // year -1 falls in era -1 as year 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

CivilDate civil_from_days(std::int64_t days) {
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146'097);
  // The corrections take out the leap days before dividing by 365. On the last day of an era,
  // 146,096, they give 145,999 / 365 = 399, where the plain division would give 400.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  // Month 0 is March, so a shifted month of 10 is January, which belongs to the next calendar
  // year; the year below adds 1 for it.
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in 1900.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : DAYS[month - 1];
}

// Rounds down for a positive divisor, where C++ division rounds toward zero: -1 second over 86,400
// gives day -1, leaving second 86,399 of that day.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return quotient * divisor > value ? quotient - 1 : quotient;
}

// The first and one past the last second that can be written with a four-digit year.
const std::int64_t FIRST_SECOND = days_from_civil(0, 1, 1) * SECONDS_PER_DAY;
// Exclusive bound: the last second accepted is 9999-12-31T23:59:59 in UTC.
const std::int64_t END_SECOND = days_from_civil(10'000, 1, 1) * SECONDS_PER_DAY;

std::string component_unreadable(std::string_view component) {
  return fmt::format("the {} does not read", component);
}
std::string component_out_of_range(std::string_view component) {
  return fmt::format("the {} is out of range", component);
}

// A cursor over the text that reads fixed-width fields and literal characters.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Needs exactly count digits, with no sign or space. On failure neither the position nor value
  // changes.
  bool digits(std::size_t count, unsigned& value) {
    if (pos_ + count > text_.size()) return false;
    unsigned result = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      result = result * 10 + static_cast<unsigned>(c - '0');
    }
    value = result;
    pos_ += count;
    return true;
  }

  // Accepts one character out of the set, not the whole string in sequence.
  bool literal(std::string_view accepted) {
    if (pos_ >= text_.size() || accepted.find(text_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }

  bool peek_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool peek_digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  // Does no bounds check, so a peek must have succeeded first.
  char next() { return text_[pos_++]; }
  bool at_end() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Instant Instant::now() {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  // One nanosecond before 1970 becomes second -1 with 999,999,999 nanoseconds.
  const std::int64_t seconds = floor_div(since_epoch, NANOS_PER_SECOND);
  return Instant{seconds, static_cast<std::uint32_t>(since_epoch - seconds * NANOS_PER_SECOND)};
}

std::string format_rfc3339(Instant instant) {
  const std::int64_t days = floor_div(instant.seconds, SECONDS_PER_DAY);
  const std::int64_t second_of_day = instant.seconds - days * SECONDS_PER_DAY;
  const CivilDate date = civil_from_days(days);
  std::string out = date.year < 0 ? fmt::format("-{:04}", -date.year) : fmt::format("{:04}", date.year);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", date.month, date.day, second_of_day / 3600,
                     second_of_day / 60 % 60, second_of_day % 60);
  const std::uint32_t nanos = instant.nanos;
  // Uses the shortest of three, six or nine digits that loses nothing: 500,000,000 gives .500,
  // 1,500,000 gives .001500, and zero gives no fraction.
  if (nanos % 1'000'000 == 0 && nanos != 0) {
    out += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0 && nanos != 0) {
    out += fmt::format(".{:06}", nanos / 1'000);
  } else if (nanos != 0) {
    out += fmt::format(".{:09}", nanos);
  }
  out += 'Z';
  return out;
}

std::expected<Instant, std::string> parse_rfc3339(std::string_view text) {
  Scanner scan(text);
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const auto field = [&scan](std::size_t width, unsigned& value, std::string_view name,
                             unsigned low, unsigned high) -> std::expected<void, std::string> {
    if (!scan.digits(width, value)) return std::unexpected(component_unreadable(name));
    if (value < low || value > high) return std::unexpected(component_out_of_range(name));
    return {};
  };
  // The message names only the first accepted character, so a bad date and time separator is
  // reported as a missing `T`.
  const auto separator = [&scan](std::string_view accepted) -> std::expected<void, std::string> {
    if (!scan.literal(accepted)) {
      return std::unexpected(fmt::format("expected `{}` in the date and time", accepted.substr(0, 1)));
    }
    return {};
  };

  // Each step runs only if the one before succeeded, so the first problem is the one reported.
  // "2023-2-01" stops at the month, because "2-" is not two digits.
  std::expected<void, std::string> step = field(4, year, "year", 0, 9999);
  if (step) step = separator("-");
  if (step) step = field(2, month, "month", 1, 12);
  if (step) step = separator("-");
  if (step) step = field(2, day, "day", 1, 31);
  // Checking step first guarantees a month of 1 to 12 for the table lookup. 30 February passes the
  // 1 to 31 check above and is refused here.
  if (step && day > days_in_month(year, month)) step = std::unexpected(component_out_of_range("day"));
  if (step) step = separator("Tt ");
  if (step) step = field(2, hour, "hour", 0, 23);
  if (step) step = separator(":");
  if (step) step = field(2, minute, "minute", 0, 59);
  if (step) step = separator(":");
  if (step) step = field(2, second, "second", 0, 59);
  if (!step) return std::unexpected(step.error());

  std::uint32_t nanos = 0;
  if (scan.peek_is('.')) {
    scan.next();
    std::size_t count = 0;
    while (scan.peek_digit()) {
      // The limit of nine digits keeps nanos below one billion, which fits 32 bits; a longer
      // fraction is refused, not rounded.
      if (++count > 9) return std::unexpected(component_unreadable("fraction of a second"));
      nanos = nanos * 10 + static_cast<std::uint32_t>(scan.next() - '0');
    }
    if (count == 0) return std::unexpected(component_unreadable("fraction of a second"));
    // Scales the digits read up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500,000,000.
    for (; count < 9; ++count) nanos *= 10;
  }

  std::int64_t offset_seconds = 0;
  if (!scan.literal("Zz")) {
    if (!(scan.peek_is('+') || scan.peek_is('-'))) return std::unexpected(component_unreadable("offset"));
    const bool negative = scan.next() == '-';
    unsigned offset_hour = 0, offset_minute = 0;
    step = field(2, offset_hour, "offset hour", 0, 23);
    if (step) step = separator(":");
    if (step) step = field(2, offset_minute, "offset minute", 0, 59);
    if (!step) return std::unexpected(step.error());
    offset_seconds = (negative ? -1 : 1) * static_cast<std::int64_t>(offset_hour * 3600 + offset_minute * 60);
  }
  if (!scan.at_end()) return std::unexpected(std::string("text follows the date and time"));

  const std::int64_t local = days_from_civil(year, month, day) * SECONDS_PER_DAY + hour * 3600 +
                             minute * 60 + second;
  // Text with an offset of +02:00 is two hours ahead of UTC, so 12:00 becomes 10:00.
  const std::int64_t utc = local - offset_seconds;
  // The range is checked after the offset, since a valid local date can cross it:
  // 0000-01-01T00:00:00+01:00 falls in the year before 0000.
  if (utc < FIRST_SECOND || utc >= END_SECOND) {
    return std::unexpected(std::string("the time lies outside the years 0000 to 9999"));
  }
  return Instant{utc, nanos};
}

}  // namespace ramifex::text

/*
 * Turns version text into a SemVer and orders two of them. parse_semver peels the text from the
 * right: the build part after the first '+', then the pre-release after the first '-', and what is
 * left must be three numbers. Each piece goes through split and a check of its characters.
 * compare_precedence leans on those checks, because its length comparison of numeric identifiers
 * holds only without leading zeros.
 */
#include "platform/updater/semver.hpp"

#include <algorithm>
#include <charconv>

namespace ramifex::updater {

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits without a leading zero.
std::optional<std::uint64_t> number(std::string_view text) {
  // "0" passes and "01" does not.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits too large for 64 bits end here: 18446744073709551616 sets the error and gives none
  // instead of a wrapped value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and "" gives one empty part, so callers
// reject stray dots by checking the parts. The views point into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

int compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // With no leading zeros the longer number is the larger, so "9" comes before "10" without
    // conversion. Equal lengths compare as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  }
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  return a.compare(b);
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  // The '+' is looked for first because build metadata may contain a dash: in "1.2.3+a-b" the dash
  // starts no pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemVer version;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(text.substr(dash + 1), '.')) {
      // "rc.01" fails here, while "+01" passed above as a build part.
      if (!is_identifier(part) || (is_digits(part) && !number(part))) return std::nullopt;
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]);
  auto minor = number(core[1]);
  auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_precedence(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() == b.pre_release.empty()) return 0;
    return a.pre_release.empty() ? 1 : -1;
  }
  const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    // compare may return a number of any size, so it is reduced to -1 or 1.
    if (int order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0) return order < 0 ? -1 : 1;
  }
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  // When the shared identifiers are equal, the longer list comes later: "rc" before "rc.1".
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace ramifex::updater

// Version order as Semantic Versioning 2.0 defines precedence: numbers compared as numbers, a
// pre-release below its release, build metadata ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramifex::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

// "1.2.3", "1.2.3-rc.1", "1.2.3+build.5"; none for anything else.
std::optional<SemVer> parse_semver(std::string_view text);
// Negative, zero or positive as `a` comes before, with or after `b`.
int compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace ramifex::updater

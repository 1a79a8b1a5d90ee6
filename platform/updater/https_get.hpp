// One GET over HTTPS for the updater, on an easy handle of its own: HTTPS only, redirects
// included; certificates verified; proxies from the environment; a cap on the body; ended
// early when the caller's token is cancelled.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/rt/cancel_token.hpp"

namespace ramifex::updater {

inline constexpr std::string_view kCancelled = "The update was cancelled.";

struct GetOptions {
  std::string accept;
  std::uint64_t max_bytes = 0;
  std::string_view too_large;  // the sentence when the body passes max_bytes
  std::chrono::milliseconds connect_limit{30'000};
  std::optional<std::chrono::milliseconds> total_limit;
  std::optional<std::filesystem::path> ca_file;  // in place of the system's authorities
};

// Hands the body to `sink` piece by piece (false from it stops the transfer with that
// failure). Failures: "Download request failed with status: {}" for a status other than 2xx,
// the cap's sentence, kCancelled, or the transfer's own error.
std::expected<void, std::string> https_get(const std::string& url, const GetOptions& options,
                                           const rt::CancelToken& stop,
                                           const std::function<std::expected<void, std::string>(std::string_view)>& sink);

}  // namespace ramifex::updater

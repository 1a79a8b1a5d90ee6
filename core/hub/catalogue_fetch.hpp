#pragma once
// One GET of a model-list request on the shared HTTP client, bounded by a deadline that the
// whole catalogue fetch shares, with the body read whole and every failure a sentence for the
// page carrying the HTTP status whenever a response arrived.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/providers/http_client.hpp"

namespace ramifex::hub {

// The whole of one fetch, all its requests together.
inline constexpr std::chrono::milliseconds kCatalogueLimit{20'000};
inline constexpr std::string_view kNoAnswerReason = "no answer after 20 seconds";
// Real model lists are a few megabytes; a longer body is not read as one.
inline constexpr std::size_t kMaxModelListBytes = std::size_t{32} << 20;

struct CatalogueError {
  std::string message;                 // one sentence, the API key masked
  std::optional<std::uint16_t> status;  // present whenever a response arrived
  bool operator==(const CatalogueError&) const = default;
};

// What a status-200 body was.
struct ModelListBody {
  std::string text;     // decoded as UTF-8, invalid sequences replaced
  bool overlong = false;  // reached kMaxModelListBytes: not read whole
};

// Sends `request` and reads its answer: the body of a 200, else an error. No response: the
// client's description (never the URL) without a status; a status other than exactly 200:
// the provider's error sentence for it; the deadline passing: kNoAnswerReason. Every message
// is masked with `key`.
std::expected<ModelListBody, CatalogueError> fetch_model_list_body(
    providers::HttpRequest request, std::string_view provider_name, std::string_view key,
    std::chrono::steady_clock::time_point deadline);

}  // namespace ramifex::hub

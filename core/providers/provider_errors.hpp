#pragma once
// The sentences an HTTP provider shows when a reply or a request fails: the text for a
// failed status, the provider prefix and the masking of the API key.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ramifex::providers {

// Display names in error texts (the status rows use longer labels).
inline constexpr std::string_view kAnthropicName = "Anthropic";
inline constexpr std::string_view kOpenAiName = "OpenAI";
inline constexpr std::string_view kOpenRouterName = "OpenRouter";

// How much of a service's own error detail is shown, in Unicode scalar values.
inline constexpr std::size_t kErrorDetailScalars = 300;

// What a 403 from the service means. Anthropic answers it for a key without permission;
// OpenAI and OpenRouter answer it for reasons the key cannot mend (an unsupported country,
// input flagged by moderation), which only the body names.
enum class ForbiddenMeans { RejectedKey, ServiceRefusal };

// The text for a response the caller treats as failed: fixed sentences for 401 (and 403 when
// it means a rejected key), 402 and 429; otherwise "{name} error {status}: {detail}" with the
// detail taken from the body. A 429 whose error is "insufficient_quota" is an empty balance,
// not rate limiting, and reads as 402.
std::string http_error_message(std::string_view provider, int status, std::string_view body,
                               ForbiddenMeans forbidden = ForbiddenMeans::RejectedKey);

// `found` when present, else the string at "error" -> "message" of the event, else none.
std::optional<std::string> error_message_field(std::optional<std::string> found,
                                               const nlohmann::json& event);

// "{provider}: {text}", unless the text already begins with the provider's name.
std::string prefix_with_provider(std::string_view provider, std::string_view text);

// Every occurrence of a non-empty key replaced by "[key]".
std::string mask_key(std::string_view text, std::string_view key);

// "The connection to {} dropped."
std::string connection_dropped_message(std::string_view provider);

}  // namespace ramifex::providers

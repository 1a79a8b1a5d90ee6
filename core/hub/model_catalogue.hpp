#pragma once
// The model lists of the API-key providers, fetched with the provider object and its key:
// Anthropic's "/v1/models", OpenAI's "/models" (chat models only, sorted), and OpenRouter's
// "/key" then "/models", which also gives the per-token prices of its replies.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/hub/catalogue_fetch.hpp"
#include "core/hub/http_provider.hpp"
#include "core/providers/provider_status.hpp"

namespace ramifex::hub {

using CatalogueResult = std::expected<std::vector<providers::ModelInfo>, CatalogueError>;

// Blocking, for at most `limit` over all its requests. A failure carries the HTTP status
// whenever a response arrived, so a caller can tell a rejected key (401, 403) from other
// trouble.
CatalogueResult fetch_model_catalogue(const HttpProvider& provider, std::string_view key,
                                      std::chrono::milliseconds limit = kCatalogueLimit);

// The body of GET {base}{path} with the provider's bearer key, when the status is 200.
std::expected<std::string, CatalogueError> responses_get_json(const providers::ResponsesProvider& provider,
                                                              std::string_view path,
                                                              std::chrono::steady_clock::time_point deadline);

// Whether an OpenAI model id is a chat model to offer.
bool filter_openai_models(std::string_view model_id);

// One item of a list's "data" array as a model; none for an item to skip.
std::optional<providers::ModelInfo> parse_anthropic_model(const nlohmann::json& item);

// An OpenRouter price member: a JSON number, or a string that is wholly a number (one leading
// "+" allowed), read without regard to the locale; none unless finite and not negative.
std::optional<double> parse_openrouter_price(const nlohmann::json& value);

// "{} sent an unreadable model list." with the provider's display name.
std::string unreadable_model_list_message(std::string_view provider_name);

}  // namespace ramifex::hub

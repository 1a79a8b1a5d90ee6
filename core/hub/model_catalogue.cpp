#include "core/hub/model_catalogue.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/providers/model_defaults.hpp"
#include "core/providers/provider_errors.hpp"

namespace ramifex::hub {
namespace {

using nlohmann::json;
using providers::ModelInfo;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kExcludedOpenAiWords[] = {"instruct", "audio",     "realtime",  "tts",       "transcribe",
                                                     "image",    "search",    "embedding", "moderation"};

// The parsed body of a 200, or the unreadable-list error with that status.
std::expected<json, CatalogueError> parse_list(const ModelListBody& body, std::string_view provider_name) {
  json parsed = body.overlong ? json(json::value_t::discarded) : json::parse(body.text, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(CatalogueError{unreadable_model_list_message(provider_name), 200});
  return parsed;
}

// The "data" array of a list, or nothing when the list has none.
const json& data_items(const json& list) {
  static const json kNone = json::array();
  if (!list.is_object()) return kNone;
  auto data = list.find("data");
  return data != list.end() && data->is_array() ? *data : kNone;
}

// The string member, when the item has one.
const std::string* string_member(const json& item, std::string_view name) {
  if (!item.is_object()) return nullptr;
  auto found = item.find(name);
  return found != item.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

std::expected<json, CatalogueError> masked_list(std::expected<ModelListBody, CatalogueError> body,
                                                std::string_view provider_name, std::string_view key) {
  if (!body) return std::unexpected(std::move(body.error()));
  auto list = parse_list(*body, provider_name);
  if (!list) list.error().message = providers::mask_key(list.error().message, key);
  return list;
}

CatalogueResult fetch_anthropic(const providers::AnthropicProvider& provider, std::string_view key,
                                Clock::time_point deadline) {
  providers::HttpRequest request{
      .method = "GET",
      .url = provider.base_url() + "/v1/models?limit=1000",
      .headers = {{"x-api-key", std::string(key)}, {"anthropic-version", std::string(providers::kAnthropicVersion)}},
      .body = {}};
  auto list = masked_list(fetch_model_list_body(std::move(request), providers::kAnthropicName, key, deadline),
                          providers::kAnthropicName, key);
  if (!list) return std::unexpected(std::move(list.error()));
  std::vector<ModelInfo> models;
  for (const json& item : data_items(*list)) {
    if (auto model = parse_anthropic_model(item)) models.push_back(std::move(*model));
  }
  return models;
}

std::vector<ModelInfo> openai_models(const json& list) {
  std::vector<std::string> ids;
  for (const json& item : data_items(list)) {
    const std::string* id = string_member(item, "id");
    if (id != nullptr && filter_openai_models(*id)) ids.push_back(*id);
  }
  std::sort(ids.begin(), ids.end());
  std::vector<ModelInfo> models;
  for (const std::string& id : ids) {
    std::string ref = fmt::format("openai:{}", id);
    auto window = providers::context_window_for(ref);
    models.push_back(ModelInfo{std::move(ref), id, window});
  }
  return models;
}

// Kept unless "architecture" -> "output_modalities" is an array without the string "text".
bool offers_text_output(const json& item) {
  auto architecture = item.find("architecture");
  if (architecture == item.end() || !architecture->is_object()) return true;
  auto modalities = architecture->find("output_modalities");
  if (modalities == architecture->end() || !modalities->is_array()) return true;
  return std::any_of(modalities->begin(), modalities->end(),
                     [](const json& modality) { return modality.is_string() && modality == "text"; });
}

std::optional<providers::TokenPrice> openrouter_price(const json& item) {
  auto pricing = item.find("pricing");
  if (pricing == item.end() || !pricing->is_object()) return std::nullopt;
  auto prompt = pricing->find("prompt");
  auto completion = pricing->find("completion");
  if (prompt == pricing->end() || completion == pricing->end()) return std::nullopt;
  auto prompt_price = parse_openrouter_price(*prompt);
  auto completion_price = parse_openrouter_price(*completion);
  if (!prompt_price || !completion_price) return std::nullopt;
  return providers::TokenPrice{*prompt_price, *completion_price};
}

// A non-negative JSON integer that fits in 32 bits; a fractional one such as 8192.0 is none.
std::optional<std::uint32_t> context_length(const json& item) {
  auto length = item.find("context_length");
  if (length == item.end() || !length->is_number_unsigned()) return std::nullopt;
  const auto value = length->get<std::uint64_t>();
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::vector<ModelInfo> openrouter_models(const json& list, providers::ResponsesProvider& provider) {
  std::vector<ModelInfo> models;
  providers::PriceMap prices;
  for (const json& item : data_items(list)) {
    const std::string* id = string_member(item, "id");
    if (id == nullptr || !offers_text_output(item)) continue;
    if (auto price = openrouter_price(item)) prices.insert_or_assign(*id, *price);
    const std::string* name = string_member(item, "name");
    models.push_back(ModelInfo{fmt::format("openrouter:{}", *id), name != nullptr ? *name : *id, context_length(item)});
  }
  provider.set_prices(std::move(prices));
  return models;
}

CatalogueResult fetch_responses(providers::ResponsesProvider& provider, std::string_view key,
                                Clock::time_point deadline) {
  const bool openrouter = provider.flavour() == providers::ResponsesFlavour::OpenRouter;
  const std::string_view name = providers::responses_display_name(provider.flavour());
  // OpenRouter says whether it takes the key before any model list is asked for.
  if (openrouter) {
    if (auto checked = responses_get_json(provider, "/key", deadline); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  auto body = responses_get_json(provider, "/models", deadline);
  if (!body) return std::unexpected(std::move(body.error()));
  auto list = masked_list(ModelListBody{std::move(*body), false}, name, key);
  if (!list) return std::unexpected(std::move(list.error()));
  return openrouter ? openrouter_models(*list, provider) : openai_models(*list);
}

}  // namespace

std::string unreadable_model_list_message(std::string_view provider_name) {
  return fmt::format("{} sent an unreadable model list.", provider_name);
}

CatalogueResult fetch_model_catalogue(const HttpProvider& provider, std::string_view key,
                                      std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  if (const auto* anthropic = std::get_if<std::shared_ptr<providers::AnthropicProvider>>(&provider)) {
    return fetch_anthropic(**anthropic, key, deadline);
  }
  return fetch_responses(*std::get<std::shared_ptr<providers::ResponsesProvider>>(provider), key, deadline);
}

std::expected<std::string, CatalogueError> responses_get_json(const providers::ResponsesProvider& provider,
                                                              std::string_view path,
                                                              Clock::time_point deadline) {
  const std::string_view name = providers::responses_display_name(provider.flavour());
  const std::string& key = provider.api_key();
  providers::HttpRequest request{.method = "GET",
                                 .url = provider.base_url() + std::string(path),
                                 .headers = {{"authorization", fmt::format("Bearer {}", key)}},
                                 .body = {}};
  auto body = fetch_model_list_body(std::move(request), name, key, deadline);
  if (!body) return std::unexpected(std::move(body.error()));
  if (body->overlong) {
    return std::unexpected(CatalogueError{unreadable_model_list_message(name), 200});
  }
  return std::move(body->text);
}

bool filter_openai_models(std::string_view id) {
  auto digit_after = [&](std::string_view prefix) {
    return id.starts_with(prefix) && id.size() > prefix.size() && id[prefix.size()] >= '0' &&
           id[prefix.size()] <= '9';
  };
  if (!digit_after("gpt-") && !digit_after("o") && !id.starts_with("chatgpt-")) return false;
  return std::none_of(std::begin(kExcludedOpenAiWords), std::end(kExcludedOpenAiWords),
                      [&](std::string_view word) { return id.find(word) != std::string_view::npos; });
}

std::optional<ModelInfo> parse_anthropic_model(const json& item) {
  const std::string* id = string_member(item, "id");
  if (id == nullptr) return std::nullopt;
  const std::string* name = string_member(item, "display_name");
  std::string ref = fmt::format("anthropic:{}", *id);
  auto window = providers::context_window_for(ref);
  return ModelInfo{std::move(ref), name != nullptr ? *name : *id, window};
}

std::optional<double> parse_openrouter_price(const json& value) {
  double price = 0;
  if (value.is_number()) {
    price = value.get<double>();
  } else if (value.is_string()) {
    std::string_view text = value.get_ref<const std::string&>();
    if (text.starts_with('+')) text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, price);
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(price) || price < 0) return std::nullopt;
  return price;
}

}  // namespace ramifex::hub

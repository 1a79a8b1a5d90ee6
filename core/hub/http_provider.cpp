/*
 * Chooses the provider class and flavour for an id and gives it the key and a base address, either
 * the override or the built-in default. The result keeps its concrete type in a variant, and
 * provider_object turns that into the base pointer.
 */
#include "core/hub/http_provider.hpp"

#include "core/providers/base_urls.hpp"

namespace ramifex::hub {
namespace {

std::string base_url_for(const BaseUrlOverrides& overrides, std::string_view id, std::string_view fallback) {
  auto found = overrides.find(id);
  // Every trailing slash goes, so "host/v1//" becomes "host/v1".
  std::string url(found != overrides.end() ? std::string_view(found->second) : fallback);
  while (url.ends_with('/')) url.pop_back();
  return url;
}

}  // namespace

HttpProvider new_http_provider(const BaseUrlOverrides& overrides, std::string_view id, std::string key) {
  using providers::ResponsesFlavour;
  if (id == "anthropic") {
    return std::make_shared<providers::AnthropicProvider>(
        std::move(key), base_url_for(overrides, id, providers::kAnthropicDefaultBaseUrl));
  }
  if (id == "openai") {
    return std::make_shared<providers::ResponsesProvider>(
        std::move(key), base_url_for(overrides, id, providers::kOpenAiDefaultBaseUrl), ResponsesFlavour::OpenAi);
  }
  // No id is refused: a new service needs its own branch above, or its key goes to OpenRouter's
  // address.
  return std::make_shared<providers::ResponsesProvider>(
      std::move(key), base_url_for(overrides, id, providers::kOpenRouterDefaultBaseUrl),
      ResponsesFlavour::OpenRouter);
}

std::shared_ptr<engine::Provider> provider_object(const HttpProvider& provider) {
  // The spelled-out return type gives both alternatives one result type, as std::visit requires;
  // ownership is shared with the variant.
  return std::visit([](const auto& object) -> std::shared_ptr<engine::Provider> { return object; }, provider);
}

}  // namespace ramifex::hub

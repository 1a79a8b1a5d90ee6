#pragma once
// The provider object of an API-key provider: an Anthropic Messages provider or a Responses
// provider (OpenAI or OpenRouter flavour), built for one key and one base address.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "core/engine/provider.hpp"
#include "core/providers/anthropic.hpp"
#include "core/providers/responses.hpp"

namespace ramifex::hub {

using HttpProvider =
    std::variant<std::shared_ptr<providers::AnthropicProvider>, std::shared_ptr<providers::ResponsesProvider>>;

// Provider id -> the base address that replaces the service's public one.
using BaseUrlOverrides = std::map<std::string, std::string, std::less<>>;

// anthropic -> Anthropic; openai -> Responses, OpenAI flavour; any other id -> Responses,
// OpenRouter flavour. The base address is the override for the id, else the public one, in
// both cases without its trailing "/".
HttpProvider new_http_provider(const BaseUrlOverrides& overrides, std::string_view id, std::string key);

// The same object as the engine sees it.
std::shared_ptr<engine::Provider> provider_object(const HttpProvider& provider);

}  // namespace ramifex::hub

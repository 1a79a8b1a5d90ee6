/*
 * Picks a service's base address by provider id and reads the environment anew on each call, so
 * nothing is cached between calls.
 */
#include "core/providers/base_urls.hpp"

#include <cstdlib>

namespace ramifex::providers {
namespace {

std::string from_environment(std::string_view variable, std::string_view fallback) {
  // getenv needs a null-terminated name, which a string_view does not promise.
  const char* value = std::getenv(std::string(variable).c_str());
  // The null test must come first, as an unset variable has no character to read.
  if (value != nullptr && *value != '\0') return value;
  return std::string(fallback);
}

}  // namespace

std::string base_url_setting(std::string_view provider_id) {
  if (provider_id == "anthropic") {
    return from_environment(kAnthropicBaseUrlVariable, kAnthropicDefaultBaseUrl);
  }
  if (provider_id == "openai") return from_environment(kOpenAiBaseUrlVariable, kOpenAiDefaultBaseUrl);
  if (provider_id == "openrouter") {
    return from_environment(kOpenRouterBaseUrlVariable, kOpenRouterDefaultBaseUrl);
  }
  return {};
}

}  // namespace ramifex::providers

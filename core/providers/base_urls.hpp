#pragma once
// Where the HTTP services live. Each address is a setting: an environment variable replaces
// the public address, which is also how tests reach a server on the loopback interface.
#include <string>
#include <string_view>

namespace ramifex::providers {

inline constexpr std::string_view kAnthropicBaseUrlVariable = "RAMIFEX_ANTHROPIC_BASE_URL";
inline constexpr std::string_view kOpenAiBaseUrlVariable = "RAMIFEX_OPENAI_BASE_URL";
inline constexpr std::string_view kOpenRouterBaseUrlVariable = "RAMIFEX_OPENROUTER_BASE_URL";

inline constexpr std::string_view kAnthropicDefaultBaseUrl = "https://api.anthropic.com";
inline constexpr std::string_view kOpenAiDefaultBaseUrl = "https://api.openai.com/v1";
inline constexpr std::string_view kOpenRouterDefaultBaseUrl = "https://openrouter.ai/api/v1";

// The base address of "anthropic", "openai" or "openrouter": the variable's value when it is
// set and not empty, else the public address; empty for any other id.
std::string base_url_setting(std::string_view provider_id);

}  // namespace ramifex::providers

/*
 * Works out a context window from the text of a model reference alone: the provider name before
 * the first colon may settle it, otherwise the model id is tried against a short prefix table.
 */
#include "core/providers/model_defaults.hpp"

#include <array>
#include <utility>

namespace ramifex::providers {

namespace {

constexpr std::uint32_t kClaudeWindow = 200000;

// Compared in this order, byte for byte.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> kWindowsByModelPrefix = {{
    {"gpt-5", 400000},
    {"gpt-4.1", 1047576},
    {"o3", 200000},
    {"o4", 200000},
}};

}  // namespace

std::optional<std::uint32_t> context_window_for(std::string_view model_ref) {
  const auto colon = model_ref.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view provider = model_ref.substr(0, colon);
  const std::string_view model = model_ref.substr(colon + 1);
  if (provider == "anthropic" || provider == "claude-code") return kClaudeWindow;
  for (const auto& [prefix, window] : kWindowsByModelPrefix) {
    // The first matching row wins: "openai:gpt-5-mini" leaves "gpt-5-mini", which begins with
    // "gpt-5" and gives 400000.
    if (model.starts_with(prefix)) return window;
  }
  return std::nullopt;
}

}  // namespace ramifex::providers

#pragma once
// Small rules about models that several providers share: the context window the page shows
// beside each "provider:model" reference.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ramifex::providers {

// The model's context window in tokens, from the reference text alone: every Anthropic and
// Claude Code model, then by the model id's beginning ("gpt-5", "gpt-4.1", "o3", "o4"), whoever
// serves it. None for a text without ":" and for models no rule knows.
std::optional<std::uint32_t> context_window_for(std::string_view model_ref);

}  // namespace ramifex::providers

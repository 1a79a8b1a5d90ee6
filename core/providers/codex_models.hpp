#pragma once
// Codex's model list as the provider list shows it: asked of the provider's app-server
// (started when none runs), hidden models left out, Codex's default first.
#include <expected>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/providers/codex_provider.hpp"
#include "core/providers/provider_status.hpp"

namespace ramifex::providers {

// Pages of the model list asked for at most; later pages are not shown.
inline constexpr int kCodexModelPages = 20;

struct CodexModel {
  ModelInfo info;  // "codex:{model}", the display name or the id, the context window
  bool is_default = false;
  bool operator==(const CodexModel&) const = default;
};

// The next item from `next` that is shown (an object with a text "model" and "hidden" not
// true), advancing past it; none when the items are exhausted.
std::optional<CodexModel> parse_codex_model(nlohmann::json::const_iterator& next,
                                            nlohmann::json::const_iterator end);

// The models in Codex's order with the first default moved to the front. No limit of its own:
// the caller cancels the token, and a start under way is then undone.
std::expected<std::vector<ModelInfo>, CodexFailure> probe_codex_models(CodexProvider& provider,
                                                                       const rt::CancelToken& token);

}  // namespace ramifex::providers

/*
 * Creates reply channels and turns a "provider:model" reference into a provider and model id, or
 * into a sentence saying why it can't.
 */
#include "core/engine/provider.hpp"

#include <fmt/format.h>

namespace ramifex::engine {

rt::Channel<StreamEvent> make_reply_channel() {
  return rt::bounded_channel<StreamEvent>(kReplyChannelCapacity);
}

std::string invalid_model_message(std::string_view reference) {
  return fmt::format("Invalid model \"{}\": expected \"provider:model\"", reference);
}

std::string unknown_provider_message(std::string_view provider, std::string_view reference) {
  return fmt::format("Unknown provider \"{}\" in model \"{}\"", provider, reference);
}

std::expected<ResolvedModel, std::string> resolve_model(const ProviderRegistry& registry,
                                                        std::string_view reference) {
  auto colon = reference.find(':');
  // A missing colon or an empty model id is refused here; an empty provider, as in ":m", passes on
  // to the lookups below.
  if (colon == std::string_view::npos || colon + 1 == reference.size()) {
    return std::unexpected(invalid_model_message(reference));
  }
  std::string provider(reference.substr(0, colon));
  // Looked up first, so an unavailable provider answers with its own sentence instead of the
  // unknown-provider one.
  if (auto it = registry.unavailable.find(provider); it != registry.unavailable.end()) {
    return std::unexpected(it->second);
  }
  if (auto it = registry.providers.find(provider); it != registry.providers.end()) {
    // Later colons stay in the model id: "a:b:c" gives provider "a" and model "b:c".
    return ResolvedModel{it->second, std::string(reference.substr(colon + 1))};
  }
  return std::unexpected(unknown_provider_message(provider, reference));
}

}  // namespace ramifex::engine

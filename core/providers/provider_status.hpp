#pragma once
// The fixed table of providers and the status records the page receives for them: state,
// one sentence of detail and the models on offer, with the JSON form of the list.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/provider.hpp"

namespace ramifex::providers {

enum class ProviderKind { Cli, ApiKey, Debug };
enum class ProviderState { Ready, NotInstalled, SignedOut, NoKey, Error };

// "cli", "apiKey", "debug" / "ready", "notInstalled", "signedOut", "noKey", "error".
std::string_view provider_kind_name(ProviderKind kind);
std::string_view provider_state_name(ProviderState state);

struct ProviderDescriptor {
  std::string_view id;
  std::string_view label;
  ProviderKind kind;
};

// claude-code, codex, anthropic, openai, openrouter, echo, in that order. The echo row is
// offered only when the debug switch is on.
std::span<const ProviderDescriptor> provider_table();

struct ModelInfo {
  std::string model_ref;                       // "provider:model"
  std::string label;
  std::optional<std::uint32_t> context_tokens;  // none when the model has no known window
  bool operator==(const ModelInfo&) const = default;
};

struct ProviderStatus {
  std::string id;
  std::string label;
  ProviderKind kind = ProviderKind::Cli;
  ProviderState state = ProviderState::Error;
  std::string detail;             // empty for ready
  std::vector<ModelInfo> models;  // empty unless ready
  bool operator==(const ProviderStatus&) const = default;
};

// A status with the provider object that can reply, when there is one (every ready entry,
// and an error entry whose object exists but whose model list failed to load).
struct HubEntry {
  ProviderStatus status;
  std::shared_ptr<engine::Provider> provider;
};

// The table label of an id; empty for an id outside the table.
std::string_view provider_label(std::string_view id);

// A status whose label and kind come from the table; the id must be a table id.
ProviderStatus new_provider_status(std::string_view id, ProviderState state, std::string detail,
                                   std::vector<ModelInfo> models);

// The reason without its trailing full stops, then ". Press Check again."
std::string retry_detail(std::string_view reason);
// retry_detail of "Couldn't load {label} models: {reason}".
std::string load_failure_detail(std::string_view id, std::string_view reason);

// The statuses of the entries, in order, without the provider objects.
std::vector<ProviderStatus> clone_provider_statuses(std::span<const HubEntry> entries);

// Compact JSON with the keys id, label, kind, state, detail, models (each model: modelRef,
// label, contextTokens as an integer or null), appended to `out`.
void serialize_provider_status(const ProviderStatus& status, std::string& out);
// A JSON array of serialize_provider_status elements.
void serialize_provider_statuses(std::span<const ProviderStatus> statuses, std::string& out);
// The list as compact JSON text: the result body of the commands that return it.
std::string provider_statuses_json(std::vector<ProviderStatus> statuses);

}  // namespace ramifex::providers

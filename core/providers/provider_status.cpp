/*
 * Builds the provider status records and writes them as JSON. Labels and kinds come from one
 * constant table, searched by id, so new_provider_status needs only the id, the state, the detail
 * and the models. For output, each record becomes an ordered JSON object that is dumped onto the
 * end of a caller's string, and the list form adds the brackets and commas around those pieces by
 * hand.
 */
#include "core/providers/provider_status.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>

#include <nlohmann/json.hpp>

namespace ramifex::providers {
namespace {

constexpr std::array<ProviderDescriptor, 6> kProviders{{
    {"claude-code", "Claude Code", ProviderKind::Cli},
    {"codex", "Codex", ProviderKind::Cli},
    {"anthropic", "Anthropic API", ProviderKind::ApiKey},
    {"openai", "OpenAI API", ProviderKind::ApiKey},
    {"openrouter", "OpenRouter", ProviderKind::ApiKey},
    {"echo", "Echo (debug)", ProviderKind::Debug},
}};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// id has no row.
const ProviderDescriptor* find_descriptor(std::string_view id) {
  auto it = std::find_if(kProviders.begin(), kProviders.end(),
                         [&](const ProviderDescriptor& row) { return row.id == id; });
  return it == kProviders.end() ? nullptr : &*it;
}

// ordered_json keeps keys in the order they are assigned, so the order of these statements is the
// order in the output.
nlohmann::ordered_json status_json(const ProviderStatus& status) {
  nlohmann::ordered_json models = nlohmann::ordered_json::array();
  for (const ModelInfo& model : status.models) {
    nlohmann::ordered_json entry;
    entry["modelRef"] = model.model_ref;
    entry["label"] = model.label;
    // An unknown window is written as an explicit null, so the key is present for every model.
    entry["contextTokens"] = model.context_tokens ? nlohmann::ordered_json(*model.context_tokens)
                                                  : nlohmann::ordered_json(nullptr);
    models.push_back(std::move(entry));
  }
  nlohmann::ordered_json json;
  json["id"] = status.id;
  json["label"] = status.label;
  json["kind"] = provider_kind_name(status.kind);
  json["state"] = provider_state_name(status.state);
  json["detail"] = status.detail;
  json["models"] = std::move(models);
  return json;
}

void append_compact(const nlohmann::ordered_json& json, std::string& out) {
  // An indent of -1 puts everything on one line. The replace handler turns invalid UTF-8 into
  // U+FFFD, where the default handler would throw on, say, a detail holding stray bytes.
  out += json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string_view provider_kind_name(ProviderKind kind) {
  switch (kind) {
    case ProviderKind::Cli: return "cli";
    case ProviderKind::ApiKey: return "apiKey";
    case ProviderKind::Debug: return "debug";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new kind is not handled above.
  return "cli";
}

std::string_view provider_state_name(ProviderState state) {
  switch (state) {
    case ProviderState::Ready: return "ready";
    case ProviderState::NotInstalled: return "notInstalled";
    case ProviderState::SignedOut: return "signedOut";
    case ProviderState::NoKey: return "noKey";
    case ProviderState::Error: return "error";
  }
  return "error";
}

std::span<const ProviderDescriptor> provider_table() { return kProviders; }

std::string_view provider_label(std::string_view id) {
  const ProviderDescriptor* row = find_descriptor(id);
  return row == nullptr ? std::string_view() : row->label;
}

ProviderStatus new_provider_status(std::string_view id, ProviderState state, std::string detail,
                                   std::vector<ModelInfo> models) {
  const ProviderDescriptor* row = find_descriptor(id);
  // Under NDEBUG the assert disappears, so the null checks below still matter: an id outside the
  // table then gets an empty label and the ApiKey kind.
  assert(row != nullptr && "callers pass table ids only");
  return ProviderStatus{std::string(id),
                        row == nullptr ? std::string() : std::string(row->label),
                        row == nullptr ? ProviderKind::ApiKey : row->kind,
                        state,
                        std::move(detail),
                        std::move(models)};
}

// Stripping the full stops first avoids doubled ones: "Timed out..." becomes "Timed out. Press
// Check again."
std::string retry_detail(std::string_view reason) {
  while (reason.ends_with('.')) reason.remove_suffix(1);
  return fmt::format("{}. Press Check again.", reason);
}

std::string load_failure_detail(std::string_view id, std::string_view reason) {
  // For "openai" and "timed out." the result is "Couldn't load OpenAI API models: timed out. Press
  // Check again."
  return retry_detail(fmt::format("Couldn't load {} models: {}", provider_label(id), reason));
}

std::vector<ProviderStatus> clone_provider_statuses(std::span<const HubEntry> entries) {
  std::vector<ProviderStatus> statuses;
  statuses.reserve(entries.size());
  for (const HubEntry& entry : entries) statuses.push_back(entry.status);
  return statuses;
}

void serialize_provider_status(const ProviderStatus& status, std::string& out) {
  append_compact(status_json(status), out);
}

void serialize_provider_statuses(std::span<const ProviderStatus> statuses, std::string& out) {
  out += '[';
  // The comma goes before each element but the first, so an empty list gives "[]".
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    if (i > 0) out += ',';
    serialize_provider_status(statuses[i], out);
  }
  out += ']';
}

std::string provider_statuses_json(std::vector<ProviderStatus> statuses) {
  std::string out;
  serialize_provider_statuses(statuses, out);
  return out;
}

}  // namespace ramifex::providers

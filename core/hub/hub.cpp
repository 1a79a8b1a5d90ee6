/*
 * Answers questions about the hub's provider entries and winds down what the hub has running. The
 * queries take the state lock for a single call and return results of their own. Agents and
 * sign-ins are ended by separate functions, each working from its own locked data.
 */
#include "core/hub/hub.hpp"

#include <thread>
#include <utility>

#include "core/providers/model_defaults.hpp"

namespace ramifex::hub {
namespace {

HubState make_state(std::vector<providers::HubEntry> entries) {
  HubState state;
  state.entries = std::move(entries);
  return state;
}

}  // namespace

Hub::Hub(HubConfig config, std::vector<providers::HubEntry> entries, std::shared_ptr<KeyStore> key_store)
    : config(std::move(config)),
      key_store(std::move(key_store)),
      state(lock_rank::kState, "hub state", make_state(std::move(entries))),
      sign_ins(lock_rank::kSignIns, "hub sign-ins") {}

// Works on the bare state, so the caller holds the lock. The entry keeps its place in the list,
// and one with an unknown id is dropped, not appended.
void replace_hub_entry(HubState& state, providers::HubEntry entry) {
  for (providers::HubEntry& current : state.entries) {
    if (current.status.id == entry.status.id) {
      current = std::move(entry);
      return;
    }
  }
}

engine::ProviderRegistry build_provider_registry(Hub& hub) {
  engine::ProviderRegistry registry;
  auto state = hub.state.lock();
  for (const providers::HubEntry& entry : state->entries) {
    const std::string& id = entry.status.id;
    // The provider pointer decides, not the status: an entry in error that kept its provider stays
    // usable. The erase calls leave an id in only one map, so with duplicate ids the last entry
    // wins.
    if (entry.provider) {
      registry.unavailable.erase(id);
      registry.providers.insert_or_assign(id, entry.provider);
    } else {
      registry.providers.erase(id);
      registry.unavailable.insert_or_assign(id, entry.status.detail);
    }
  }
  return registry;
}

bool hub_has_model(Hub& hub, std::string_view model_ref) {
  // The temporary guard lives to the end of the full expression, so the entries are read under the
  // lock.
  return providers::entries_offer_model(hub.state.lock()->entries, model_ref);
}

std::vector<providers::ProviderStatus> provider_statuses(Hub& hub) {
  return providers::clone_provider_statuses(hub.state.lock()->entries);
}

std::string default_model(Hub& hub) { return providers::default_model_of(hub.state.lock()->entries); }

std::optional<std::string> default_title_model(Hub& hub) {
  return providers::default_title_model_of(hub.state.lock()->entries);
}

void hub_shutdown(Hub& hub) {
  std::shared_ptr<providers::ClaudeCodeProvider> claude;
  std::shared_ptr<providers::CodexProvider> codex;
  {
    // The pointers are copied out so that the agents are stopped after the lock is released; the
    // handles stay in the state.
    auto state = hub.state.lock();
    if (state->claude) claude = state->claude->provider;
    if (state->codex) codex = state->codex->provider;
  }
  if (claude) providers::stop_claude_sessions(*claude);
  if (codex) providers::codex_stop(*codex);
}

void cancel_sign_ins_and_wait(Hub& hub, std::chrono::milliseconds limit) {
  constexpr auto kPoll = std::chrono::milliseconds(20);
  for (const auto& [id, token] : *hub.sign_ins.lock()) token.cancel();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Each look locks afresh and releases before sleeping, so that entries can be removed meanwhile.
  // The limit can be overrun by one poll: 50 ms gives looks at about 0, 20, 40 and 60.
  while (!hub.sign_ins.lock()->empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace ramifex::hub

#pragma once
// Everything a hub talks to, as loopback peers: the three HTTP services on one loopback
// server, each under a path of its own; the agents as the fake programs answering from one
// scenario file; and a key store in memory. Builds hubs wired to them.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hub/hub.hpp"
#include "tests/support/loopback_http_server.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

inline const std::filesystem::path kFakeClaudeProgram = RAMIFEX_PEERS_DIR "/fake_claude";
inline const std::filesystem::path kFakeCodexProgram = RAMIFEX_PEERS_DIR "/fake_codex";

class HubPeers {
 public:
  // Both agents signed out, every service answering 404, no keys stored.
  HubPeers();

  // The base address of "anthropic", "openai" or "openrouter" on the server.
  std::string base_url(std::string_view id) const;
  // Where a provider's model list is asked for.
  static std::string models_target(std::string_view id);
  void answer_models(std::string_view id, Script script);
  // OpenRouter's "/key".
  void answer_key(Script script);

  // The fake agents' answer to these arguments ("auth status", "login status", ...).
  void agent_answers(const std::string& args, nlohmann::json command);
  // Both agents signed in.
  void agents_signed_in();
  // The script of the fake Codex app-server (see tests/peers/fake_codex.cpp).
  void codex_app_server(nlohmann::json script);
  // Codex's model list, answered after `before` (actions such as a sleep).
  void codex_models(nlohmann::json models, nlohmann::json before = nlohmann::json::array());
  // The file the fakes' sign-in modes ("signIn") create; once it exists, both agents' status
  // commands answer signed in.
  std::filesystem::path sign_in_marker();
  // The variables each start of a fake agent logs.
  void log_env(std::vector<std::string> names);
  // The fake agents' log: their starts and the lines the app-server received.
  std::vector<nlohmann::json> agent_log() const;

  hub::HubConfig config() const;
  // A hub over the peers whose list starts as set-up's rows.
  std::shared_ptr<hub::Hub> make_hub() const;

  LoopbackHttpServer server;
  TempDir dir;
  std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();

 private:
  void write_scenario() const;

  nlohmann::json scenario_;
};

// The hub's key record for an id: none when the key store was not read for it, else the key
// or no key.
using Recorded = std::optional<std::optional<std::string>>;
inline const Recorded kRecordedNoKey{std::in_place, std::nullopt};
Recorded recorded(hub::Hub& hub, std::string_view id);

// The hub's entry with that id (an empty one, and a test failure, when there is none).
providers::HubEntry hub_entry(hub::Hub& hub, std::string_view id);

// The hub's cached HTTP provider for an id: the key it was built with and the object as the
// engine sees it.
struct CachedProvider {
  std::string key;
  std::shared_ptr<engine::Provider> provider;
  bool operator==(const CachedProvider&) const = default;
};
std::optional<CachedProvider> cached_provider(hub::Hub& hub, std::string_view id);

// A model list of the Anthropic or Responses form: {"data": [{"id": ...}, ...]}.
std::string model_list(std::initializer_list<std::string_view> ids);

}  // namespace ramifex::testing

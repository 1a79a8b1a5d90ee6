#pragma once
// A hub over the loopback peers for tests that also use the scripted engine provider, whose
// script type shares its name with the loopback server's: this header names neither. The
// model-list answers of the API-key services, a gate that holds them, and the keys in memory.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/hub/hub.hpp"

namespace ramifex::testing {

class HubPeers;

class KeyServicePeers {
 public:
  // The hub's checks time out after `check_limit`.
  explicit KeyServicePeers(std::chrono::milliseconds check_limit);
  ~KeyServicePeers();

  std::shared_ptr<hub::Hub> hub() const { return hub_; }

  // The service's model list answers with this status and body.
  void models_answer(std::string_view id, int status, std::string body);
  // The service reads the request and never answers.
  void models_never_answer(std::string_view id);
  // Later model-list answers wait until release_models; each request is noted first.
  void hold_models(std::string_view id, std::string body);
  // True once a held request has arrived; false after 10 s.
  bool wait_models_asked();
  void release_models();

  // The fake agents' answer to these arguments, and their sign-in modes' marker: see HubPeers.
  void agent_answers(const std::string& args, nlohmann::json command);
  void use_sign_in_marker();

  std::size_t requests() const;
  // The key the last request carried in Anthropic's header.
  std::optional<std::string> last_anthropic_key() const;

  std::optional<std::string> stored(std::string_view id) const;
  void plant(std::string id, std::string key);
  void keychain_fails_with(std::optional<std::string> sentence);
  std::size_t keychain_sets() const;

 private:
  std::unique_ptr<HubPeers> peers_;
  std::shared_ptr<hub::Hub> hub_;
  struct Gates;
  std::unique_ptr<Gates> gates_;
};

// The hub's key record for the id: none when the key store was not read for it.
std::optional<std::optional<std::string>> recorded_key(hub::Hub& hub, std::string_view id);

}  // namespace ramifex::testing

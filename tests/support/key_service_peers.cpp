/*
 * Wraps HubPeers and a hub built over it, passing each call on to the peers' server, fake agents
 * or key store. The hub and the peers share one key store, so keys the hub saves show up in
 * stored, and planted keys are there for the hub to read.
 */
#include "tests/support/key_service_peers.hpp"

#include "app/hub_config.hpp"
#include "tests/support/hub_peers.hpp"

namespace ramifex::testing {

using namespace std::chrono_literals;

struct KeyServicePeers::Gates {
  std::shared_ptr<Gate> asked = std::make_shared<Gate>();
  std::shared_ptr<Gate> release = std::make_shared<Gate>();
};

// The limit goes into the config before the hub is built from it, so each object has its own limit
// for its whole life.
KeyServicePeers::KeyServicePeers(std::chrono::milliseconds check_limit)
    : peers_(std::make_unique<HubPeers>()), gates_(std::make_unique<Gates>()) {
  hub::HubConfig config = peers_->config();
  config.check_limit = check_limit;
  hub_ = std::make_shared<hub::Hub>(std::move(config), app::initial_hub_entries(false), peers_->keys);
}

// Defined here because the unique_ptr members need HubPeers and Gates as complete types to delete
// them.
KeyServicePeers::~KeyServicePeers() = default;

void KeyServicePeers::models_answer(std::string_view id, int status, std::string body) {
  peers_->answer_models(id, Script::fixed(status, std::move(body)));
}

void KeyServicePeers::models_never_answer(std::string_view id) { peers_->answer_models(id, Script::never_answer()); }

void KeyServicePeers::hold_models(std::string_view id, std::string body) {
  Script script = Script::fixed(200, std::move(body));
  // Both steps go in front of the body. A fixed script has no Head step, so the status line is
  // held back too, and asked opens before the wait begins.
  script.steps.insert(script.steps.begin(), {Script::OpenGate{gates_->asked}, Script::WaitGate{gates_->release}});
  peers_->answer_models(id, std::move(script));
}

bool KeyServicePeers::wait_models_asked() { return gates_->asked->wait_for(60s); }

void KeyServicePeers::release_models() { gates_->release->open(); }

void KeyServicePeers::agent_answers(const std::string& args, nlohmann::json command) {
  peers_->agent_answers(args, std::move(command));
}

void KeyServicePeers::use_sign_in_marker() { peers_->sign_in_marker(); }

std::size_t KeyServicePeers::requests() const { return peers_->server.requests().size(); }

std::optional<std::string> KeyServicePeers::last_anthropic_key() const {
  auto requests = peers_->server.requests();
  if (requests.empty()) return std::nullopt;
  // None as well when the last request, to whichever service, had no such header.
  return requests.back().header("x-api-key");
}

std::optional<std::string> KeyServicePeers::stored(std::string_view id) const { return peers_->keys->stored(id); }

void KeyServicePeers::plant(std::string id, std::string key) { peers_->keys->plant(std::move(id), std::move(key)); }

void KeyServicePeers::keychain_fails_with(std::optional<std::string> sentence) {
  peers_->keys->fail_with(std::move(sentence));
}

std::size_t KeyServicePeers::keychain_sets() const { return peers_->keys->sets(); }

std::optional<std::optional<std::string>> recorded_key(hub::Hub& hub, std::string_view id) {
  return recorded(hub, id);
}

}  // namespace ramifex::testing

// The application's side of the provider hub: what start-up, the event sink, settings and
// quitting ask of it. The running application wires the hub in; tests use a scripted one.
// Stopping calls may come from the exit and from a quit task at the same time: they are
// idempotent and thread-safe.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/provider.hpp"
#include "core/hub/hub.hpp"
#include "core/providers/provider_status.hpp"

namespace ramifex::app {

class ProviderHub {
 public:
  virtual ~ProviderHub() = default;

  // The list as it stands, in table order.
  virtual std::vector<providers::ProviderStatus> provider_statuses() = 0;
  // Checks every provider again and answers the new list in table order.
  virtual std::vector<providers::ProviderStatus> refresh_provider_statuses() = 0;
  // The hub whose API keys the key commands check, store and remove and whose agents the
  // sign-in commands sign in to; none for a hub that keeps no keys (tests of the rest of the
  // application).
  virtual hub::Hub* key_hub() = 0;
  // The providers that can reply now, and the sentence of each that cannot.
  virtual engine::ProviderRegistry build_provider_registry() = 0;
  // A ready provider offers that model reference.
  virtual bool hub_has_model(std::string_view model_ref) = 0;
  // The model a new thread gets when none is chosen; never empty.
  virtual std::string default_model() = 0;
  // The model for automatic titles when none is chosen; none when no provider offers one.
  virtual std::optional<std::string> default_title_model() = 0;
  // Cancels running sign-ins and waits for them at most `limit`.
  virtual void cancel_sign_ins_and_wait(std::chrono::milliseconds limit) = 0;
  // Stops the command-line agents' sessions and connections.
  virtual void hub_shutdown() = 0;
};

// The hub of the running application behind the seam.
class HubOfApp final : public ProviderHub {
 public:
  explicit HubOfApp(std::shared_ptr<hub::Hub> hub) : hub_(std::move(hub)) {}

  std::vector<providers::ProviderStatus> provider_statuses() override;
  std::vector<providers::ProviderStatus> refresh_provider_statuses() override;
  hub::Hub* key_hub() override { return hub_.get(); }
  engine::ProviderRegistry build_provider_registry() override;
  bool hub_has_model(std::string_view model_ref) override;
  std::string default_model() override;
  std::optional<std::string> default_title_model() override;
  void cancel_sign_ins_and_wait(std::chrono::milliseconds limit) override;
  void hub_shutdown() override;

  hub::Hub& hub() { return *hub_; }

 private:
  std::shared_ptr<hub::Hub> hub_;
};

}  // namespace ramifex::app

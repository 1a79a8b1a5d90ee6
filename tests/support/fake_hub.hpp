#pragma once
// A provider hub for tests of the application: statuses the test scripts, a refresh that
// waits until the test releases it, a registry with the providers the test gives, and a log
// of the stopping calls with how many ran at once.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/provider_hub.hpp"
#include "core/rt/oneshot.hpp"

namespace ramifex::testing {

class FakeHub final : public app::ProviderHub {
 public:
  explicit FakeHub(std::vector<providers::ProviderStatus> statuses = {});

  std::vector<providers::ProviderStatus> provider_statuses() override;
  std::vector<providers::ProviderStatus> refresh_provider_statuses() override;
  hub::Hub* key_hub() override { return nullptr; }
  engine::ProviderRegistry build_provider_registry() override;
  bool hub_has_model(std::string_view model_ref) override;
  std::string default_model() override;
  std::optional<std::string> default_title_model() override;
  void cancel_sign_ins_and_wait(std::chrono::milliseconds limit) override;
  void hub_shutdown() override;

  // The refresh waits until this is called.
  void hold_refresh();
  void release_refresh();

  std::vector<providers::ProviderStatus> statuses;
  std::map<std::string, std::shared_ptr<engine::Provider>> providers;  // what can reply
  std::vector<std::string> models;                                   // what hub_has_model knows
  std::string default_model_ref = "claude-code:opus";                // what default_model answers
  std::optional<std::string> default_title;

  std::vector<std::string> stop_calls() const;
  int most_concurrent_stops() const { return most_concurrent_; }
  int registries_built() const { return registries_built_; }

 private:
  void record_stop(std::string call);

  mutable std::mutex mutex_;
  std::optional<rt::OneshotReceiver<>> refresh_gate_;
  std::optional<rt::OneshotSender<>> refresh_release_;
  std::vector<std::string> stop_calls_;
  std::atomic<int> stopping_{0};
  std::atomic<int> most_concurrent_{0};
  std::atomic<int> registries_built_{0};
};

}  // namespace ramifex::testing

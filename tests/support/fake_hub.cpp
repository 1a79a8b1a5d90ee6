/*
 * Answers the application's provider questions from fields the test fills in, and records how the
 * hub is stopped. hold_refresh() makes a one-shot channel whose receiving end
 * refresh_provider_statuses() waits on until release_refresh() sends. Both stopping calls go
 * through record_stop(), which logs them and keeps the highest number that ran at once.
 */
#include "tests/support/fake_hub.hpp"

#include <thread>

namespace ramifex::testing {

FakeHub::FakeHub(std::vector<providers::ProviderStatus> statuses) : statuses(std::move(statuses)) {}

void FakeHub::hold_refresh() {
  auto [sender, receiver] = rt::oneshot();
  std::lock_guard lock(mutex_);
  refresh_gate_.emplace(std::move(receiver));
  refresh_release_.emplace(std::move(sender));
}

void FakeHub::release_refresh() {
  std::lock_guard lock(mutex_);
  if (refresh_release_) refresh_release_->send({});
}

std::vector<providers::ProviderStatus> FakeHub::provider_statuses() {
  std::lock_guard lock(mutex_);
  return statuses;
}

std::vector<providers::ProviderStatus> FakeHub::refresh_provider_statuses() {
  std::optional<rt::OneshotReceiver<>> gate;
  {
    std::lock_guard lock(mutex_);
    // The receiver is copied so that the wait happens without the mutex, which release_refresh()
    // needs in order to send.
    gate = refresh_gate_;
  }
  // After 60 seconds without a release the refresh answers anyway.
  if (gate) (void)gate->wait_for(std::chrono::seconds(60), rt::CancelToken());
  std::lock_guard lock(mutex_);
  // Read after the wait, so the answer is the statuses as they stand at the release, not at the
  // call.
  return statuses;
}

engine::ProviderRegistry FakeHub::build_provider_registry() {
  ++registries_built_;
  std::lock_guard lock(mutex_);
  return {.providers = providers, .unavailable = {}};
}

bool FakeHub::hub_has_model(std::string_view model_ref) {
  std::lock_guard lock(mutex_);
  return std::find(models.begin(), models.end(), model_ref) != models.end();
}

std::string FakeHub::default_model() {
  std::lock_guard lock(mutex_);
  return default_model_ref;
}

std::optional<std::string> FakeHub::default_title_model() {
  std::lock_guard lock(mutex_);
  return default_title;
}

void FakeHub::record_stop(std::string call) {
  const int now = ++stopping_;
  int seen = most_concurrent_.load();
  // Raises the maximum without a lock. With `now` 2 and `seen` 1 it stores 2; if another thread
  // has stored 3 meanwhile, the exchange fails, reloads `seen` as 3 and the loop ends.
  while (now > seen && !most_concurrent_.compare_exchange_weak(seen, now)) {
  }
  {
    std::lock_guard lock(mutex_);
    stop_calls_.push_back(std::move(call));
  }
  // Two stops at once are the fault looked for, and nothing signals one: each stop lasts long
  // enough for one running on another thread to overlap it. A slow machine can only hide an
  // overlap, never make one up.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  --stopping_;
}

void FakeHub::cancel_sign_ins_and_wait(std::chrono::milliseconds limit) {
  record_stop("cancel_sign_ins_and_wait " + std::to_string(limit.count()));
}

void FakeHub::hub_shutdown() { record_stop("hub_shutdown"); }

std::vector<std::string> FakeHub::stop_calls() const {
  std::lock_guard lock(mutex_);
  return stop_calls_;
}

}  // namespace ramifex::testing

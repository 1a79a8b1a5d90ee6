#include "tests/support/fake_update_backend.hpp"

#include <chrono>

namespace ramifex::testing {

namespace {

// Waits at the step's gate; false when the stop came first and the step does not finish then.
bool play(const FakeStep& step, const rt::CancelToken& stop, std::atomic<int>& stopped) {
  if (!step.gate) return true;
  while (!step.gate->wait_for(std::chrono::milliseconds(1))) {
    if (stop.cancelled()) {
      ++stopped;
      return step.finish_when_stopped;
    }
  }
  return true;
}

}  // namespace

std::expected<std::optional<app::FoundRelease>, std::string> FakeUpdateBackend::check(const rt::CancelToken& stop) {
  ++checks;
  if (!play(check_step, stop, stopped)) return std::unexpected(std::string("stopped"));
  return check_answer;
}

std::expected<void, std::string> FakeUpdateBackend::install(const rt::CancelToken& stop) {
  ++installs;
  if (!play(install_step, stop, stopped)) return std::unexpected(std::string("stopped"));
  return install_answer;
}

}  // namespace ramifex::testing

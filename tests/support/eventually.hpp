#pragma once
// Polls a condition that another thread makes true, for checks with no signal to wait on
// (a thread that is blocked inside a call). The limit only turns a hang into a failure: no
// busy machine, sanitizer build or two-core runner comes near it.
#include <chrono>
#include <thread>

namespace ramifex::testing {

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A short pause for checks that something stays blocked: only a faulty implementation could
// make such a check fail, never a slow machine.
inline void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace ramifex::testing

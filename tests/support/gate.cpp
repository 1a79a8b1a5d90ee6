/*
 * Keeps threads waiting until a flag is raised; it is never lowered, so later waits return at
 * once.
 */
#include "tests/support/gate.hpp"

namespace ramifex::testing {

void Gate::open() {
  std::lock_guard lock(mutex_);
  opened_ = true;
  opened_changed_.notify_all();
}

bool Gate::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return opened_changed_.wait_for(lock, timeout, [&] { return opened_; });
}

}  // namespace ramifex::testing

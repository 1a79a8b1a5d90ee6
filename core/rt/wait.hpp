#pragma once
// How the runtime's primitives block: one condition variable wait that ends at a deadline, when
// a stop token is cancelled, or when the caller's condition holds; and why a wait gave nothing.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/rt/cancel_token.hpp"

namespace ramifex::rt {

using Clock = std::chrono::steady_clock;

// Why a receive gave no value.
enum class RecvError {
  Empty,      // try_recv only: nothing queued now, senders remain
  Closed,     // nothing queued and every sender is gone (or the value was never sent)
  TimedOut,   // the deadline passed first
  Cancelled,  // the stop token was cancelled first
};

// No deadline: wait until the condition holds or the stop token is cancelled.
inline constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

// Waits with `lock` held on entry and on return. Returns when `ready()` holds, when `stop`
// (if given) is cancelled, or at `deadline`; the caller tests which. `ready` is only called
// with the lock held.
//
// With a stop token the wait registers a callback in `wake`, which the caller must declare
// before `lock` so that it is dropped after the mutex is released: the callback takes the
// mutex before notifying (so a cancel between the test and the sleep is not lost), and
// dropping a registration waits for a callback that a canceller is running.
template <class Ready>
void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                Clock::time_point deadline, const CancelToken* stop, CancelRegistration& wake,
                Ready ready) {
  auto done = [&] { return ready() || (stop != nullptr && stop->cancelled()); };
  if (done()) return;
  if (stop != nullptr) {
    // Registered without the mutex held: on a cancelled token the callback runs at once.
    lock.unlock();
    std::mutex* mutex = lock.mutex();
    wake = stop->on_cancel([mutex, &cv] {
      { std::lock_guard guard(*mutex); }
      cv.notify_all();
    });
    lock.lock();
  }
  if (deadline == kNoDeadline) {
    cv.wait(lock, done);
  } else {
    cv.wait_until(lock, deadline, done);
  }
}

}  // namespace ramifex::rt

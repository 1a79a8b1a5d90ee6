#pragma once
// One-shot signals: a value sent at most once to any number of waiters. Dropping the sender
// without sending releases the waiters too (as Closed), so an early return never strands them.
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/rt/cancel_token.hpp"
#include "core/rt/wait.hpp"

namespace ramifex::rt {

namespace detail {

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::condition_variable settled;
  std::optional<T> value;
  bool sender_gone = false;
};

}  // namespace detail

template <class T = std::monostate>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { drop(); }

  // Settles the signal with `value` and releases every waiter. Only the first send counts.
  void send(T value) {
    if (!state_) return;
    std::shared_ptr<detail::OneshotState<T>> state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->value.emplace(std::move(value));
    state->sender_gone = true;
    state->settled.notify_all();
  }

 private:
  template <class U>
  friend struct Oneshot;
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  void drop() {
    if (!state_) return;
    std::shared_ptr<detail::OneshotState<T>> state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->sender_gone = true;
    state->settled.notify_all();
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

// The waiting side; copies share the signal and each sees a copy of the value.
template <class T = std::monostate>
class OneshotReceiver {
 public:
  // Waits until the signal settles, at most until `deadline` and while `stop` stays
  // uncancelled. The value, Closed when the sender was dropped without sending, TimedOut or
  // Cancelled. A settled signal answers at once, whatever the token.
  std::expected<T, RecvError> wait_until(Clock::time_point deadline,
                                         const CancelToken& stop) const {
    return wait_impl(deadline, &stop);
  }
  std::expected<T, RecvError> wait_for(Clock::duration timeout, const CancelToken& stop) const {
    return wait_impl(Clock::now() + timeout, &stop);
  }
  // Never waits: the value, Closed, or Empty while the sender may still send.
  std::expected<T, RecvError> try_get() const {
    std::lock_guard lock(state_->mutex);
    return outcome(RecvError::Empty);
  }

 private:
  template <class U>
  friend struct Oneshot;
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  // With the mutex held: the value, Closed, or `unsettled` while the sender may still send.
  std::expected<T, RecvError> outcome(RecvError unsettled) const {
    if (state_->value) return *state_->value;
    return std::unexpected(state_->sender_gone ? RecvError::Closed : unsettled);
  }

  std::expected<T, RecvError> wait_impl(Clock::time_point deadline,
                                        const CancelToken* stop) const {
    CancelRegistration wake;
    std::unique_lock lock(state_->mutex);
    rt::wait_until(lock, state_->settled, deadline, stop, wake,
                   [&] { return state_->sender_gone; });
    return outcome(stop != nullptr && stop->cancelled() ? RecvError::Cancelled : RecvError::TimedOut);
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T = std::monostate>
struct Oneshot {
  static_assert(std::is_copy_constructible_v<T>, "every waiter gets a copy of the value");

  OneshotSender<T> sender;
  OneshotReceiver<T> receiver;

  static Oneshot make() {
    auto state = std::make_shared<detail::OneshotState<T>>();
    return Oneshot{OneshotSender<T>(state), OneshotReceiver<T>(state)};
  }
};

template <class T = std::monostate>
Oneshot<T> oneshot() {
  return Oneshot<T>::make();
}

}  // namespace ramifex::rt

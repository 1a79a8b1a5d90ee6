#pragma once
// Multi-producer, single-consumer channels, bounded or unbounded. Senders learn when the
// receiver is gone; the receiver sees the channel closed once the last sender is gone.
#include <cstddef>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/rt/cancel_token.hpp"
#include "core/rt/wait.hpp"

namespace ramifex::rt {

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t capacity) : capacity(capacity) {}

  std::mutex mutex;
  std::condition_variable readable;  // an item arrived or the last sender left
  std::condition_variable writable;  // room was made or the receiver closed
  std::deque<T> items;
  const std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_open = true;
};

}  // namespace detail

// A sending end; copies are further senders of the same channel.
template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Queues the value, waiting while the channel is full. False when the receiver is gone (the
  // value is dropped).
  bool send(T value) const { return send_impl(std::move(value), nullptr); }
  // The same, but also gives up (false) when `give_up` is cancelled while the channel is full.
  bool send(T value, const CancelToken& give_up) const {
    return send_impl(std::move(value), &give_up);
  }

  // Queues the values in order as send(value, give_up) would, but wakes the receiver once per
  // batch (and whenever the channel fills) rather than once per value: a wake-up costs more
  // than a small value. False when a value had to be dropped; the rest are dropped with it.
  bool send_all(std::vector<T>& values, const CancelToken& give_up) const {
    if (!state_) return false;
    auto& state = *state_;
    CancelRegistration wake;
    std::unique_lock lock(state.mutex);
    auto can_go = [&] { return !state.receiver_open || state.items.size() < state.capacity; };
    bool all_queued = true;
    for (T& value : values) {
      if (!can_go()) {
        state.readable.notify_one();
        wait_until(lock, state.writable, kNoDeadline, &give_up, wake, can_go);
      }
      if (!can_go() || !state.receiver_open) {
        all_queued = false;
        break;
      }
      state.items.push_back(std::move(value));
    }
    state.readable.notify_one();
    return all_queued;
  }

  // True once the receiver has closed or is gone.
  bool receiver_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_open;
  }

  // Drops this sender now (the same as destroying it).
  void release() {
    if (!state_) return;
    std::shared_ptr<detail::ChannelState<T>> state = std::move(state_);
    std::lock_guard lock(state->mutex);
    if (--state->senders == 0) state->readable.notify_all();
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  bool send_impl(T value, const CancelToken* give_up) const {
    if (!state_) return false;
    auto& state = *state_;
    CancelRegistration wake;
    std::unique_lock lock(state.mutex);
    auto can_go = [&] { return !state.receiver_open || state.items.size() < state.capacity; };
    wait_until(lock, state.writable, kNoDeadline, give_up, wake, can_go);
    if (!can_go() || !state.receiver_open) return false;
    state.items.push_back(std::move(value));
    state.readable.notify_one();
    return true;
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end. Dropping it closes the channel: waiting senders return false.
template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      discard();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { discard(); }

  // Waits for the next value, or Closed once the channel is empty and every sender is gone.
  std::expected<T, RecvError> recv() { return recv_impl(kNoDeadline, nullptr); }
  // Waits at most until `deadline` and no longer than `stop` stays uncancelled. A queued value
  // is returned even when the deadline passed or the token is cancelled.
  std::expected<T, RecvError> recv_until(Clock::time_point deadline, const CancelToken& stop) {
    return recv_impl(deadline, &stop);
  }
  std::expected<T, RecvError> recv_for(Clock::duration timeout, const CancelToken& stop) {
    return recv_impl(Clock::now() + timeout, &stop);
  }
  // Never waits: a value, Empty, or Closed.
  std::expected<T, RecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (!state_->items.empty()) return pop();
    return std::unexpected(state_->senders == 0 ? RecvError::Closed : RecvError::Empty);
  }

  // Refuses further values (senders get false); values already queued stay receivable.
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_open = false;
    state_->writable.notify_all();
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::expected<T, RecvError> recv_impl(Clock::time_point deadline, const CancelToken* stop) {
    auto& state = *state_;
    CancelRegistration wake;
    std::unique_lock lock(state.mutex);
    wait_until(lock, state.readable, deadline, stop, wake,
               [&] { return !state.items.empty() || state.senders == 0; });
    if (!state.items.empty()) return pop();
    if (state.senders == 0) return std::unexpected(RecvError::Closed);
    if (stop != nullptr && stop->cancelled()) return std::unexpected(RecvError::Cancelled);
    return std::unexpected(RecvError::TimedOut);
  }

  // Closes and drops what is still queued (outside the lock: a value's destructor may be slow).
  void discard() {
    if (!state_) return;
    close();
    std::deque<T> unread;
    {
      std::lock_guard lock(state_->mutex);
      unread.swap(state_->items);
    }
  }

  // With the mutex held and an item queued.
  T pop() {
    T value = std::move(state_->items.front());
    state_->items.pop_front();
    state_->writable.notify_one();
    return value;
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;

  static Channel make(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return Channel{Sender<T>(state), Receiver<T>(state)};
  }
};

// A channel that holds at most `capacity` unread values (at least one).
template <class T>
Channel<T> bounded_channel(std::size_t capacity) {
  return Channel<T>::make(capacity == 0 ? 1 : capacity);
}

// A channel whose sends never wait.
template <class T>
Channel<T> unbounded_channel() {
  return Channel<T>::make(std::numeric_limits<std::size_t>::max());
}

}  // namespace ramifex::rt

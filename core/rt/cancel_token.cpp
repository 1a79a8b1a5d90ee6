#include "core/rt/cancel_token.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace ramifex::rt {

namespace detail {

struct CancelState {
  std::mutex mutex;
  // Signalled when the token is cancelled and whenever a running callback has returned.
  std::condition_variable changed;
  std::atomic<bool> cancelled{false};
  std::map<std::uint64_t, std::function<void()>> callbacks;  // in registration order
  std::uint64_t next_id = 1;
  std::uint64_t running_id = 0;
  std::thread::id running_thread;
  int event_fd = -1;
  // A child's registration with its parent; it also keeps the parent's state alive.
  CancelRegistration parent_link;

  ~CancelState() {
    if (event_fd >= 0) ::close(event_fd);
  }
};

}  // namespace detail

namespace {

using State = detail::CancelState;

void signal_event_fd(int fd) {
  const std::uint64_t one = 1;
  // The counter only has to become non-zero; a full counter (EAGAIN) is readable already.
  while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void cancel_state(State& state) noexcept {
  std::unique_lock lock(state.mutex);
  if (state.cancelled.load(std::memory_order_relaxed)) return;
  state.cancelled.store(true, std::memory_order_release);
  if (state.event_fd >= 0) signal_event_fd(state.event_fd);
  state.changed.notify_all();
  while (!state.callbacks.empty()) {
    auto first = state.callbacks.begin();
    state.running_id = first->first;
    state.running_thread = std::this_thread::get_id();
    {
      std::function<void()> callback = std::move(first->second);
      state.callbacks.erase(first);
      lock.unlock();
      callback();
      // The callback and what it captured are gone before anyone is told it has returned.
    }
    lock.lock();
    state.running_id = 0;
    state.changed.notify_all();
  }
}

}  // namespace

CancelRegistration::CancelRegistration(std::shared_ptr<detail::CancelState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id) {}

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancelRegistration::~CancelRegistration() { reset(); }

void CancelRegistration::reset() {
  if (!state_) return;
  std::shared_ptr<State> state = std::move(state_);
  const std::uint64_t id = std::exchange(id_, 0);
  std::unique_lock lock(state->mutex);
  if (state->callbacks.erase(id) > 0) return;
  // Already taken by a canceller: wait until it has returned, unless this very thread is the
  // one running it (a callback that drops its own registration).
  if (state->running_id == id && state->running_thread != std::this_thread::get_id()) {
    state->changed.wait(lock, [&] { return state->running_id != id; });
  }
}

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

CancelToken::CancelToken(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}

CancelToken CancelToken::child() const {
  auto child = std::make_shared<State>();
  std::weak_ptr<State> weak = child;
  child->parent_link = on_cancel([weak] {
    if (auto state = weak.lock()) cancel_state(*state);
  });
  return CancelToken(std::move(child));
}

void CancelToken::cancel() const { cancel_state(*state_); }

bool CancelToken::cancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

bool CancelToken::wait_for(Clock::duration timeout) const {
  return wait_until(Clock::now() + timeout);
}

bool CancelToken::wait_until(Clock::time_point deadline) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_until(lock, deadline, [&] {
    return state_->cancelled.load(std::memory_order_relaxed);
  });
}

CancelRegistration CancelToken::on_cancel(std::function<void()> callback) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled.load(std::memory_order_relaxed)) {
      const std::uint64_t id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(callback));
      return CancelRegistration(state_, id);
    }
  }
  callback();
  return CancelRegistration();
}

std::expected<int, model::IoError> CancelToken::event_fd() const {
  std::lock_guard lock(state_->mutex);
  if (state_->event_fd < 0) {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return std::unexpected(model::IoError::from_errno(errno));
    state_->event_fd = fd;
    if (state_->cancelled.load(std::memory_order_relaxed)) signal_event_fd(fd);
  }
  return state_->event_fd;
}

}  // namespace ramifex::rt

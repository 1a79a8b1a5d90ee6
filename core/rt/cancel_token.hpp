#pragma once
// Cancellation tokens arranged in a tree: cancelling a token cancels every token made from it,
// never the other way. Waiters can block on a token, register a callback, or poll its eventfd.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

#include "core/model/io_error.hpp"

namespace ramifex::rt {

class CancelToken;

namespace detail {
struct CancelState;
}

// Keeps a cancel callback registered; dropping it unregisters the callback. When the callback
// is running on another thread at that moment, the drop waits until it has returned, so the
// callback never outlives what it refers to.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&& other) noexcept;
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration();

  // Unregisters now (the same as dropping it).
  void reset();

 private:
  friend class CancelToken;
  CancelRegistration(std::shared_ptr<detail::CancelState> state, std::uint64_t id);

  std::shared_ptr<detail::CancelState> state_;
  std::uint64_t id_ = 0;
};

// A handle on one cancellation state; copies share it. A default-built token is a fresh root.
// Every operation is safe from any thread.
class CancelToken {
 public:
  using Clock = std::chrono::steady_clock;

  CancelToken();

  // A new token that is cancelled together with this one (at once if this one already is).
  // Cancelling the child leaves this token alone.
  CancelToken child() const;

  // Cancels this token and its descendants; later calls do nothing.
  void cancel() const;
  bool cancelled() const;

  // Blocks until the token is cancelled or the time is up; true when cancelled.
  bool wait_for(Clock::duration timeout) const;
  bool wait_until(Clock::time_point deadline) const;

  // Runs `callback` once when the token is cancelled, on the cancelling thread, or at once on
  // this thread when it already is. A callback may only notify (set a flag, signal a condition
  // variable, write an eventfd): it must not block or take locks that a canceller may hold.
  [[nodiscard]] CancelRegistration on_cancel(std::function<void()> callback) const;

  // A file descriptor that becomes readable (POLLIN) once the token is cancelled and stays so.
  // It belongs to the token and lives as long as any copy of it: never read or close it.
  // Made on first use.
  std::expected<int, model::IoError> event_fd() const;

  // True when both handles share one state.
  bool operator==(const CancelToken& other) const { return state_ == other.state_; }

 private:
  explicit CancelToken(std::shared_ptr<detail::CancelState> state);

  std::shared_ptr<detail::CancelState> state_;
};

}  // namespace ramifex::rt

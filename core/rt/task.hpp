#pragma once
// Tasks: a named thread per piece of work. An exception escaping a task is recorded as a crash
// for whoever joins it; it never ends the process.
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/rt/wait.hpp"

namespace ramifex::rt {

// Why a join gave no result.
struct TaskFailure {
  enum class Kind {
    Crashed,   // an exception escaped the body, or no thread could be started
    TimedOut,  // join_for only: the task is still running
  };
  Kind kind = Kind::Crashed;
  std::string message;  // for a crash: the exception's text
  bool operator==(const TaskFailure&) const = default;
};

// Linux keeps at most 15 bytes of a thread's name: the longest prefix that fits without cutting
// a UTF-8 sequence.
std::string thread_name_for(std::string_view name);
// Names the calling thread (cut as above).
void set_current_thread_name(std::string_view name);
// The line written to standard error for a crash that nobody joined.
std::string task_crash_line(std::string_view task_name, std::string_view message);
// The crash text of a task for which no thread could be started.
std::string thread_start_failure(std::string_view reason);

namespace detail {

struct TaskCore {
  explicit TaskCore(std::string name) : name(std::move(name)) {}

  const std::string name;
  std::mutex mutex;
  std::condition_variable finished_changed;
  bool finished = false;
  bool abandoned = false;  // the handle is gone: a crash is reported on standard error
  bool joined = false;     // a join has seen the end, so a crash has been handed over
  std::optional<std::string> crash;
};

// Marks the task finished (with its crash, if any) and wakes joiners.
void finish_task(TaskCore& core, std::optional<std::string> crash);
// The handle is dropped without a join.
void abandon_task(TaskCore& core);

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct TaskState : TaskCore {
  using TaskCore::TaskCore;
  std::optional<Stored<T>> value;
};

// Runs a task body, keeping its result or the text of the exception that escaped it.
template <class T, class F>
void run_task_body(TaskState<T>& state, F& body) {
  std::optional<std::string> crash;
  try {
    if constexpr (std::is_void_v<T>) {
      body();
      state.value.emplace();
    } else {
      state.value.emplace(body());
    }
  } catch (const std::exception& error) {
    crash = error.what();
  } catch (...) {
    crash = "unknown exception";
  }
  finish_task(state, std::move(crash));
}

}  // namespace detail

// The handle of a task. Dropping it leaves the task running (nothing is ever killed); a crash of
// a task that nobody joins is reported on standard error instead.
template <class T>
class Task {
 public:
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      abandon();
      state_ = std::move(other.state_);
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  ~Task() { abandon(); }

  const std::string& name() const { return state_->name; }

  bool finished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
  }

  // Waits for the task to end: its result, or Crashed. The result is moved out by the first
  // join that returns it.
  std::expected<T, TaskFailure> join() { return join_until(kNoDeadline); }
  // As join, but gives TimedOut (the task keeps running) when it has not ended in time.
  std::expected<T, TaskFailure> join_for(Clock::duration timeout) {
    return join_until(Clock::now() + timeout);
  }

 private:
  template <class F>
  friend auto spawn(std::string name, F body) -> Task<std::invoke_result_t<F&>>;
  friend class BlockingPool;

  Task(std::shared_ptr<detail::TaskState<T>> state, std::thread thread)
      : state_(std::move(state)), thread_(std::move(thread)) {}

  std::expected<T, TaskFailure> join_until(Clock::time_point deadline) {
    CancelRegistration unused;
    std::unique_lock lock(state_->mutex);
    wait_until(lock, state_->finished_changed, deadline, nullptr, unused,
               [&] { return state_->finished; });
    if (!state_->finished) return std::unexpected(TaskFailure{TaskFailure::Kind::TimedOut, {}});
    state_->joined = true;
    lock.unlock();
    if (thread_.joinable()) thread_.join();
    if (state_->crash) return std::unexpected(TaskFailure{TaskFailure::Kind::Crashed, *state_->crash});
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*state_->value);
    }
  }

  void abandon() {
    if (!state_) return;
    if (thread_.joinable()) thread_.detach();
    detail::abandon_task(*state_);
    state_.reset();
  }

  std::shared_ptr<detail::TaskState<T>> state_;
  std::thread thread_;  // none for work run by a pool
};

// Starts `body` on a new thread named `name` (cut to 15 bytes). When no thread can be started
// the task is born crashed with the reason.
template <class F>
auto spawn(std::string name, F body) -> Task<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  auto state = std::make_shared<detail::TaskState<T>>(std::move(name));
  std::thread thread;
  try {
    thread = std::thread([state, body = std::move(body)]() mutable {
      set_current_thread_name(state->name);
      detail::run_task_body(*state, body);
    });
  } catch (const std::system_error& error) {
    detail::finish_task(*state, thread_start_failure(error.what()));
  }
  return Task<T>(std::move(state), std::move(thread));
}

}  // namespace ramifex::rt

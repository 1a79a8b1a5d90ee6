#pragma once
// A watch value: one sender stores the latest value, any number of receivers read it or wait
// for it to satisfy a condition. A wait also ends once the sender is gone, so nobody waits for
// a value that can no longer come.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace ramifex::rt {

namespace detail {

template <class T>
struct WatchCore {
  std::mutex mutex;
  std::condition_variable changed;
  T value;
  bool sender_alive = true;
};

}  // namespace detail

template <class T>
class WatchReceiver {
 public:
  explicit WatchReceiver(std::shared_ptr<detail::WatchCore<T>> core) : core_(std::move(core)) {}

  T get() const {
    std::lock_guard lock(core_->mutex);
    return core_->value;
  }

  // Blocks until `condition(value)` holds (true) or the sender is gone without it (false).
  template <class Condition>
  bool wait_for(Condition condition) const {
    std::unique_lock lock(core_->mutex);
    core_->changed.wait(lock, [&] { return condition(core_->value) || !core_->sender_alive; });
    return condition(core_->value);
  }

 private:
  std::shared_ptr<detail::WatchCore<T>> core_;
};

template <class T>
class WatchSender {
 public:
  explicit WatchSender(std::shared_ptr<detail::WatchCore<T>> core) : core_(std::move(core)) {}
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&&) = delete;
  WatchSender(const WatchSender&) = delete;
  ~WatchSender() {
    if (!core_) return;
    {
      std::lock_guard lock(core_->mutex);
      core_->sender_alive = false;
    }
    core_->changed.notify_all();
  }

  void send(T value) {
    {
      std::lock_guard lock(core_->mutex);
      core_->value = std::move(value);
    }
    core_->changed.notify_all();
  }

 private:
  std::shared_ptr<detail::WatchCore<T>> core_;
};

template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial) {
  auto core = std::make_shared<detail::WatchCore<T>>();
  core->value = std::move(initial);
  return {WatchSender<T>(core), WatchReceiver<T>(core)};
}

}  // namespace ramifex::rt

#pragma once
// A value shared between tasks behind its own ranked mutex: the only way to reach the value is
// through an access object that holds the lock. The exclusive lock also remembers which thread
// holds it, so code (and tests) can tell whether the calling thread is inside it.
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "core/rt/ordered_mutex.hpp"

namespace ramifex::engine {

// The value while a lock on it is held; the lock is released when the access is dropped.
template <class T, class Lock>
class Access {
 public:
  Access(Lock lock, T& value) : lock_(std::move(lock)), value_(&value) {}

  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

 private:
  Lock lock_;
  T* value_;
};

// A unique lock that records its thread as the owner while it is held.
template <class Mutex>
class OwnedLock {
 public:
  OwnedLock(Mutex& mutex, std::atomic<std::thread::id>& owner) : lock_(mutex), owner_(&owner) {
    owner_->store(std::this_thread::get_id());
  }
  OwnedLock(OwnedLock&& other) noexcept
      : lock_(std::move(other.lock_)), owner_(std::exchange(other.owner_, nullptr)) {}
  OwnedLock& operator=(OwnedLock&&) = delete;
  ~OwnedLock() {
    if (owner_ != nullptr) owner_->store(std::thread::id());
  }

 private:
  std::unique_lock<Mutex> lock_;
  std::atomic<std::thread::id>* owner_;
};

template <class T>
class Guarded {
 public:
  using Lock = OwnedLock<rt::OrderedMutex>;

  template <class... Args>
  Guarded(int rank, const char* name, Args&&... args)
      : mutex_(rank, name), value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Access<T, Lock> lock() { return Access<T, Lock>(Lock(mutex_, owner_), value_); }

  bool held_by_this_thread() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  rt::OrderedMutex mutex_;
  std::atomic<std::thread::id> owner_;
  T value_;
};

// A value read by many at once and written by one at a time.
template <class T>
class SharedGuarded {
 public:
  template <class... Args>
  SharedGuarded(int rank, const char* name, Args&&... args)
      : mutex_(rank, name), value_(std::forward<Args>(args)...) {}
  SharedGuarded(const SharedGuarded&) = delete;
  SharedGuarded& operator=(const SharedGuarded&) = delete;

  Access<const T, std::shared_lock<rt::OrderedSharedMutex>> read() {
    return {std::shared_lock(mutex_), value_};
  }
  Access<T, std::unique_lock<rt::OrderedSharedMutex>> write() {
    return {std::unique_lock(mutex_), value_};
  }

 private:
  rt::OrderedSharedMutex mutex_;
  T value_;
};

}  // namespace ramifex::engine

#pragma once
// Mutexes with a rank that fixes the order in which one thread may take them: only a rank above
// every rank it already holds. Debug builds check the order at each lock and abort with both
// names on a violation, so a deadlock-prone path fails in the first test that walks it.
#include <mutex>
#include <shared_mutex>

namespace ramifex::rt {

#ifdef NDEBUG
inline constexpr bool kLockOrderChecks = false;
#else
inline constexpr bool kLockOrderChecks = true;
#endif

namespace lock_order {

// The calling thread is about to wait for `mutex`: aborts unless `rank` is above every rank
// the thread holds.
void check(int rank, const char* name);
void acquired(const void* mutex, int rank, const char* name);
void released(const void* mutex);

}  // namespace lock_order

// The rank bookkeeping around one kind of standard mutex.
template <class Mutex>
class RankedMutex {
 public:
  constexpr RankedMutex(int rank, const char* name) : rank_(rank), name_(name) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock() {
    ordered([&] { mutex_.lock(); });
  }
  // Never waits, so it may take any rank; a lock it takes still counts as held.
  bool try_lock() {
    return ordered_try([&] { return mutex_.try_lock(); });
  }
  void unlock() {
    released([&] { mutex_.unlock(); });
  }

  int rank() const { return rank_; }
  const char* name() const { return name_; }

 protected:
  template <class Acquire>
  void ordered(Acquire acquire) {
    if constexpr (kLockOrderChecks) lock_order::check(rank_, name_);
    acquire();
    if constexpr (kLockOrderChecks) lock_order::acquired(this, rank_, name_);
  }
  template <class TryAcquire>
  bool ordered_try(TryAcquire try_acquire) {
    if (!try_acquire()) return false;
    if constexpr (kLockOrderChecks) lock_order::acquired(this, rank_, name_);
    return true;
  }
  template <class Release>
  void released(Release release) {
    if constexpr (kLockOrderChecks) lock_order::released(this);
    release();
  }

  Mutex mutex_;

 private:
  const int rank_;
  const char* const name_;
};

// A mutex with a rank; use it with std::lock_guard, std::unique_lock and std::scoped_lock as
// usual (one at a time: std::lock's retry order is not a fixed order).
class OrderedMutex : public RankedMutex<std::mutex> {
 public:
  using RankedMutex::RankedMutex;
};

// A read-write lock with a rank; shared and exclusive holds follow the same order.
class OrderedSharedMutex : public RankedMutex<std::shared_mutex> {
 public:
  using RankedMutex::RankedMutex;

  void lock_shared() {
    ordered([&] { mutex_.lock_shared(); });
  }
  bool try_lock_shared() {
    return ordered_try([&] { return mutex_.try_lock_shared(); });
  }
  void unlock_shared() {
    released([&] { mutex_.unlock_shared(); });
  }
};

}  // namespace ramifex::rt

/*
 * Checks mutexes that carry a rank and a name: a thread that may have to wait for a lock must hold
 * only locks of lower rank. Allowed orders pass by not aborting, while the death tests run
 * forbidden ones and match the message that names both locks. The record of held locks is kept per
 * thread and has to follow shared locks, try-locks and early unlocks as well.
 */
#include "core/rt/ordered_mutex.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

namespace ramifex::rt {
namespace {

// Hands the caller a lock still held, the way a check that finds the canvas idle does.
std::unique_lock<OrderedMutex> lock_and_hand_over(OrderedMutex& mutex) {
  // The lock is returned without being released in between, so the mutex stays held until the
  // caller's lock lets go.
  return std::unique_lock(mutex);
}

TEST(OrderedMutex, LocksTakenInRankOrderNest) {
  OrderedMutex outer(10, "outer");
  OrderedSharedMutex middle(20, "middle");
  OrderedMutex inner(30, "inner");
  {
    std::lock_guard a(outer);
    std::shared_lock b(middle);
    std::lock_guard c(inner);
  }
  {
    std::unique_lock a = lock_and_hand_over(outer);
    std::unique_lock b(middle);
    // The outer lock goes first, although it was taken first: the record must cope with releases
    // that are not in reverse order.
    a.unlock();
    // With the outer lock given back only "middle" is held, so "inner" is still in order.
    std::lock_guard c(inner);
  }
  // Everything was released: any order may start again.
  std::lock_guard c(inner);
}

TEST(OrderedMutex, TryLockMayTakeAnyRankBecauseItNeverWaits) {
  OrderedMutex low(1, "low");
  OrderedMutex high(2, "high");
  std::lock_guard h(high);
  // A plain lock would be out of order here, rank 1 under rank 2. A try-lock cannot be part of a
  // deadlock by waiting, so it is let through.
  std::unique_lock l(low, std::try_to_lock);
  EXPECT_TRUE(l.owns_lock());
}

TEST(OrderedMutex, HeldLocksAreCountedPerThread) {
  OrderedMutex low(1, "low");
  OrderedMutex high(2, "high");
  std::lock_guard h(high);
  // This thread holds nothing, so rank 1 is in order for it, whatever the main thread holds.
  std::thread other([&] { std::lock_guard l(low); });
  other.join();
}

TEST(OrderedMutexDeathTest, OutOfOrderLockAbortsNamingBothLocks) {
  // Without the checks the bodies would not abort, and locking one mutex twice could hang.
  if constexpr (!kLockOrderChecks) GTEST_SKIP() << "lock order is checked in debug builds";
  // In this style the test program is started afresh for each death check, which suits a program
  // that has already run threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so each body makes its own
    // mutexes.
    void (*body)();
    const char* message;
  };
  const Case cases[] = {
      {"lower rank under a higher one",
       [] {
         OrderedMutex canvas(10, "canvas");
         OrderedMutex busy(20, "busy map");
         std::lock_guard b(busy);
         std::lock_guard c(canvas);
       },
       "taking \"canvas\" \\(rank 10\\) while holding \"busy map\" \\(rank 20\\)"},
      {"two locks of one rank",
       [] {
         OrderedMutex first(5, "first");
         OrderedMutex second(5, "second");
         std::lock_guard a(first);
         std::lock_guard b(second);
       },
       "taking \"second\" \\(rank 5\\) while holding \"first\" \\(rank 5\\)"},
      {"the same lock again",
       [] {
         OrderedMutex once(3, "once");
         once.lock();
         once.lock();
       },
       "taking \"once\" \\(rank 3\\) while holding \"once\" \\(rank 3\\)"},
      {"exclusive under a read lock of higher rank",
       [] {
         OrderedSharedMutex registry(20, "registry");
         OrderedMutex canvas(10, "canvas");
         std::shared_lock r(registry);
         std::lock_guard c(canvas);
       },
       "taking \"canvas\" \\(rank 10\\) while holding \"registry\" \\(rank 20\\)"},
      {"order checked against the highest held, not the last taken",
       [] {
         OrderedMutex a(1, "a");
         OrderedMutex c(3, "c");
         OrderedMutex b(2, "b");
         std::lock_guard la(a);
         std::unique_lock lc(c, std::try_to_lock);
         // Ranks 1 and 3 are held, so 2 is measured against 3 and refused although it is above 1.
         // The lock gained by try-lock counts as held like any other.
         std::lock_guard lb(b);
       },
       "taking \"b\" \\(rank 2\\) while holding \"c\" \\(rank 3\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.body(), c.message);
  }
}

}  // namespace
}  // namespace ramifex::rt

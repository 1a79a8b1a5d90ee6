/*
 * Checks a channel for a single value, where the sender settles the outcome by sending or by being
 * destroyed. Receivers can be copied, and each copy sees the same outcome, either by waiting with
 * wait_for or by asking at once with try_get. Threads that store results are joined before those
 * results are read.
 */
#include "core/rt/oneshot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ramifex::rt {
namespace {

using namespace std::chrono_literals;

TEST(Oneshot, EveryWaiterSeesTheValue) {
  auto [sender, receiver] = oneshot<std::string>();
  std::vector<std::optional<std::expected<std::string, RecvError>>> got(8);
  std::vector<std::thread> waiters;
  // Each thread writes only its own slot, and the vector does not grow meanwhile, so the
  // references stay valid without a lock.
  for (auto& slot : got) {
    waiters.emplace_back([&slot, rx = receiver] { slot = rx.wait_for(60s, CancelToken()); });
  }
  sender.send("checked");
  for (auto& thread : waiters) thread.join();
  for (const auto& result : got) EXPECT_EQ(result->value(), "checked");
  // Eight waiters have had the value and it is still there: reading does not use it up.
  EXPECT_EQ(receiver.try_get().value(), "checked");
}

TEST(Oneshot, OnlyTheFirstSendCounts) {
  auto [sender, receiver] = oneshot<int>();
  sender.send(1);
  sender.send(2);
  EXPECT_EQ(receiver.try_get().value(), 1);
}

// A sender that returns early releases the waiter all the same.
void work_that_returns_early(OneshotSender<> done, bool fail) {
  // The sender is a by-value parameter, so it is destroyed on this path too, and that is what
  // gives the waiter Closed.
  if (fail) return;
  done.send({});
}

TEST(Oneshot, OutcomeTable) {
  struct Case {
    const char* name;
    bool send;
    bool drop_sender;
    bool cancel;
    std::chrono::milliseconds timeout;
    std::expected<std::monostate, RecvError> expected;
  };
  const Case cases[] = {
      {"sent", true, false, false, 60s, std::monostate{}},
      {"dropped without sending", false, true, false, 60s, std::unexpected(RecvError::Closed)},
      {"still pending at the deadline", false, false, false, 10ms, std::unexpected(RecvError::TimedOut)},
      {"stop token cancelled", false, false, true, 60s, std::unexpected(RecvError::Cancelled)},
      {"sent wins over a cancelled token", true, false, true, 60s, std::monostate{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [sender, receiver] = oneshot();
    CancelToken stop;
    if (c.cancel) stop.cancel();
    // With neither flag set the sender stays alive in this scope. The deadline and cancel cases
    // need that, as a dropped sender would give Closed instead.
    if (c.send || c.drop_sender) work_that_returns_early(std::move(sender), !c.send);
    EXPECT_EQ(receiver.wait_for(c.timeout, stop), c.expected);
  }
}

TEST(Oneshot, PendingSignalIsEmpty) {
  auto [sender, receiver] = oneshot();
  EXPECT_EQ(receiver.try_get().error(), RecvError::Empty);
}

TEST(Oneshot, SenderDroppedOnAnotherThreadWhileWaitersBlock) {
  // Repeated so that the drop falls sometimes before a wait and sometimes during it. A waiter that
  // missed the wake-up would end with TimedOut and leave the count below 4.
  for (int round = 0; round < 50; ++round) {
    auto pair = oneshot<int>();
    std::atomic<int> closed = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&closed, rx = pair.receiver] {
        if (rx.wait_for(60s, CancelToken()).error() == RecvError::Closed) ++closed;
      });
    }
    std::thread dropper([sender = std::move(pair.sender)]() mutable { auto gone = std::move(sender); });
    dropper.join();
    for (auto& thread : waiters) thread.join();
    EXPECT_EQ(closed.load(), 4);
  }
}

}  // namespace
}  // namespace ramifex::rt

#include "core/rt/cancel_token.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/eventually.hpp"

namespace ramifex::rt {
namespace {

using namespace std::chrono_literals;
using ramifex::testing::eventually;
using ramifex::testing::pause_briefly;

bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(CancelToken, TreeCancelsDownwardOnly) {
  struct Case {
    const char* name;
    int cancel;  // 0 root, 1 child, 2 grandchild
    bool root, child, grandchild;
  };
  const Case cases[] = {
      {"root", 0, true, true, true},
      {"child", 1, false, true, true},
      {"grandchild", 2, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelToken root;
    CancelToken child = root.child();
    CancelToken grandchild = child.child();
    const CancelToken* tokens[] = {&root, &child, &grandchild};
    tokens[c.cancel]->cancel();
    EXPECT_EQ(root.cancelled(), c.root);
    EXPECT_EQ(child.cancelled(), c.child);
    EXPECT_EQ(grandchild.cancelled(), c.grandchild);
  }
}

TEST(CancelToken, ChildOfCancelledTokenIsBornCancelled) {
  CancelToken root;
  root.cancel();
  EXPECT_TRUE(root.child().cancelled());
  EXPECT_TRUE(root.child().child().cancelled());
}

TEST(CancelToken, ChildOutlivingItsParentHandleStillFollowsIt) {
  CancelToken child;
  CancelToken canceller;
  {
    CancelToken parent = canceller.child();
    child = parent.child();
  }
  canceller.cancel();
  EXPECT_TRUE(child.cancelled());
}

TEST(CancelToken, CopiesShareOneState) {
  CancelToken token;
  CancelToken copy = token;
  EXPECT_EQ(copy, token);
  EXPECT_FALSE(token.child() == token);
  copy.cancel();
  EXPECT_TRUE(token.cancelled());
}

TEST(CancelToken, CallbackRunsOnceWhateverTheNumberOfCancels) {
  CancelToken token;
  int runs = 0;
  CancelRegistration registration = token.on_cancel([&] { ++runs; });
  token.cancel();
  token.cancel();
  EXPECT_EQ(runs, 1);
}

TEST(CancelToken, CallbackRunsAtOnceWhenAlreadyCancelled) {
  CancelToken token;
  token.cancel();
  int runs = 0;
  CancelRegistration registration = token.on_cancel([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST(CancelToken, DroppedRegistrationNeverRuns) {
  CancelToken token;
  int runs = 0;
  {
    CancelRegistration registration = token.on_cancel([&] { ++runs; });
  }
  CancelRegistration reset = token.on_cancel([&] { ++runs; });
  reset.reset();
  token.cancel();
  EXPECT_EQ(runs, 0);
}

TEST(CancelToken, CallbackMayDropItsOwnRegistration) {
  CancelToken token;
  CancelRegistration registration;
  bool ran = false;
  registration = token.on_cancel([&] {
    ran = true;
    registration.reset();
  });
  token.cancel();
  EXPECT_TRUE(ran);
}

TEST(CancelToken, DroppingRegistrationWaitsForTheRunningCallback) {
  CancelToken token;
  std::atomic<bool> entered = false;
  std::atomic<bool> release = false;
  std::atomic<bool> callback_returned = false;
  auto registration = std::make_unique<CancelRegistration>(token.on_cancel([&] {
    entered = true;
    while (!release) std::this_thread::yield();
    callback_returned = true;
  }));
  std::thread canceller([&] { token.cancel(); });
  ASSERT_TRUE(eventually([&] { return entered.load(); }));

  std::atomic<bool> dropped = false;
  std::thread dropper([&] {
    registration.reset();
    // Whatever the callback refers to may go now: it has returned.
    EXPECT_TRUE(callback_returned.load());
    dropped = true;
  });
  pause_briefly();
  EXPECT_FALSE(dropped.load());
  release = true;
  dropper.join();
  canceller.join();
  EXPECT_TRUE(dropped.load());
}

TEST(CancelToken, WaitForEndsByCancelOrByTimeout) {
  CancelToken token;
  EXPECT_FALSE(token.wait_for(10ms));
  std::thread canceller([&] { token.cancel(); });
  EXPECT_TRUE(token.wait_for(60s));
  canceller.join();
  EXPECT_TRUE(token.wait_for(0ms));
}

TEST(CancelToken, CancelRacingRegistrationRunsEveryCallbackExactlyOnce) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  for (int round = 0; round < 20; ++round) {
    CancelToken token;
    std::vector<std::atomic<int>> runs(kThreads * kPerThread);
    std::vector<std::vector<CancelRegistration>> kept(kThreads);
    std::atomic<bool> go = false;
    std::vector<std::thread> registrars;
    for (int t = 0; t < kThreads; ++t) {
      registrars.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kPerThread; ++i) {
          std::atomic<int>& counter = runs[t * kPerThread + i];
          kept[t].push_back(token.on_cancel([&counter] { counter.fetch_add(1); }));
        }
      });
    }
    std::thread canceller([&] {
      while (!go) std::this_thread::yield();
      token.cancel();
    });
    go = true;
    for (auto& thread : registrars) thread.join();
    canceller.join();
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "callback " << i;
  }
}

TEST(CancelToken, ConcurrentCancelsRunCallbacksOnce) {
  for (int round = 0; round < 50; ++round) {
    CancelToken token;
    std::atomic<int> runs = 0;
    std::vector<CancelRegistration> registrations;
    for (int i = 0; i < 16; ++i) registrations.push_back(token.on_cancel([&] { ++runs; }));
    std::vector<std::thread> cancellers;
    for (int i = 0; i < 4; ++i) cancellers.emplace_back([&] { token.cancel(); });
    for (auto& thread : cancellers) thread.join();
    EXPECT_EQ(runs.load(), 16);
  }
}

TEST(CancelToken, FanOutReachesEveryWaitingDescendant) {
  CancelToken root;
  std::vector<CancelToken> leaves;
  for (int i = 0; i < 8; ++i) {
    CancelToken child = root.child();
    for (int j = 0; j < 8; ++j) leaves.push_back(child.child());
  }
  std::atomic<int> woken = 0;
  std::vector<std::thread> waiters;
  for (const CancelToken& leaf : leaves) {
    waiters.emplace_back([&woken, leaf] {
      if (leaf.wait_for(60s)) ++woken;
    });
  }
  std::thread canceller([&] { root.cancel(); });
  for (auto& thread : waiters) thread.join();
  canceller.join();
  EXPECT_EQ(woken.load(), static_cast<int>(leaves.size()));
}

TEST(CancelToken, ChildrenMadeWhileTheParentIsCancelledAreAllCancelled) {
  for (int round = 0; round < 20; ++round) {
    CancelToken root;
    std::vector<std::vector<CancelToken>> made(4);
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t) {
      makers.emplace_back([&, t] {
        for (int i = 0; i < 100; ++i) made[t].push_back(root.child().child());
      });
    }
    root.cancel();
    for (auto& thread : makers) thread.join();
    for (const auto& tokens : made) {
      for (const CancelToken& token : tokens) ASSERT_TRUE(token.cancelled());
    }
  }
}

TEST(CancelToken, EventFdBecomesReadableOnCancel) {
  CancelToken root;
  CancelToken child = root.child();
  auto fd = child.event_fd();
  ASSERT_TRUE(fd.has_value());
  EXPECT_FALSE(readable(*fd));
  EXPECT_EQ(child.event_fd(), fd);  // one descriptor per token

  std::thread canceller([&] { root.cancel(); });
  pollfd entry{*fd, POLLIN, 0};
  EXPECT_EQ(::poll(&entry, 1, 60'000), 1);
  canceller.join();
  EXPECT_TRUE(readable(*fd));
  EXPECT_TRUE(readable(*fd));  // stays readable
}

TEST(CancelToken, EventFdOfCancelledTokenIsReadableAtOnce) {
  CancelToken token;
  token.cancel();
  auto fd = token.event_fd();
  ASSERT_TRUE(fd.has_value());
  EXPECT_TRUE(readable(*fd));
}

}  // namespace
}  // namespace ramifex::rt

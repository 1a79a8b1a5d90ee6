#include "core/rt/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/rt/cancel_token.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::rt {
namespace {

using namespace std::chrono_literals;
using ramifex::testing::eventually;
using ramifex::testing::pause_briefly;

TEST(BlockingPool, NeverRunsMoreThanItsThreadsAtOnce) {
  BlockingPool pool("test-pool", 2);
  CancelToken gate;
  std::atomic<int> running = 0;
  std::atomic<int> most = 0;
  std::vector<Task<int>> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(pool.submit([&, i] {
      const int now = ++running;
      int seen = most.load();
      while (seen < now && !most.compare_exchange_weak(seen, now)) {
      }
      gate.wait_for(60s);
      --running;
      return i;
    }));
  }
  ASSERT_TRUE(eventually([&] { return running.load() == 2; }));
  pause_briefly();
  EXPECT_EQ(running.load(), 2);
  gate.cancel();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(jobs[i].join(), i);
  EXPECT_EQ(most.load(), 2);
}

TEST(BlockingPool, CrashingJobIsReportedAndThePoolGoesOn) {
  BlockingPool pool("test-pool", 1);
  auto crash = pool.submit([] { throw std::runtime_error("job failed"); });
  auto after = pool.submit([] { return 5; });
  EXPECT_EQ(crash.join(), std::unexpected(TaskFailure{TaskFailure::Kind::Crashed, "job failed"}));
  EXPECT_EQ(after.join(), 5);
}

TEST(BlockingPool, DestructionRunsWhatIsQueued) {
  std::atomic<int> done = 0;
  {
    BlockingPool pool("test-pool", 1);
    for (int i = 0; i < 20; ++i) {
      auto dropped = pool.submit([&] { ++done; });
    }
  }
  EXPECT_EQ(done.load(), 20);
}

TEST(BlockingPool, SharedPoolRunsWorkFromManyThreads) {
  std::atomic<int> done = 0;
  std::vector<Task<void>> submitters;
  for (int t = 0; t < 8; ++t) {
    submitters.push_back(spawn("submitter", [&] {
      std::vector<Task<void>> jobs;
      for (int i = 0; i < 50; ++i) jobs.push_back(BlockingPool::shared().submit([&] { ++done; }));
      for (auto& job : jobs) ASSERT_TRUE(job.join().has_value());
    }));
  }
  for (auto& submitter : submitters) ASSERT_TRUE(submitter.join().has_value());
  EXPECT_EQ(done.load(), 400);
}

}  // namespace
}  // namespace ramifex::rt

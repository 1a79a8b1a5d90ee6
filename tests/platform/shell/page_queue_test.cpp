#include "platform/shell/page_queue.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell/command_router.hpp"

namespace ramifex::shell {
namespace {

TEST(PageQueue, RepliesAndEventsLeaveInTheOrderTheyWereMade) {
  int wakes = 0;
  auto queue = std::make_shared<PageQueue>([&] { ++wakes; });
  queue->push_event("turn:delta", {{"text", "a"}});
  queue->push_reply(1, "view");
  queue->push_failure(2, "No canvas is open.");
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(queue->take_all(), (std::vector<nlohmann::json>{
                                   {{"event", "turn:delta"}, {"payload", {{"text", "a"}}}},
                                   {{"id", 1}, {"ok", true}, {"value", "view"}},
                                   {{"id", 2}, {"ok", false}, {"error", "No canvas is open."}},
                               }));
  EXPECT_TRUE(queue->take_all().empty());
  queue->push_event("e", nullptr);
  EXPECT_EQ(wakes, 2);
}

TEST(PageQueue, OnlyTheFirstAnswerOfAReplyCounts) {
  auto queue = std::make_shared<PageQueue>([] {});
  Reply reply(queue, 5);
  reply.reject("first");
  reply.resolve("second");
  EXPECT_EQ(queue->take_all(), (std::vector<nlohmann::json>{{{"id", 5}, {"ok", false}, {"error", "first"}}}));
}

TEST(PageQueue, EachThreadsItemsStayInOrderWhenManyPushAtOnce) {
  std::atomic<int> wakes = 0;
  auto queue = std::make_shared<PageQueue>([&] { ++wakes; });
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) queue->push_event("e", {t, i});
      });
    }
  }
  auto items = queue->take_all();
  ASSERT_EQ(items.size(), std::size_t(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& item : items) {
    int t = item["payload"][0];
    EXPECT_EQ(item["payload"][1], next[t]++);
  }
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace ramifex::shell

#include "platform/shell/page_queue.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell/command_router.hpp"

namespace ramifex::shell {
namespace {

std::vector<nlohmann::json> parsed(const std::vector<PageItem>& items) {
  std::vector<nlohmann::json> values;
  for (const auto& item : items) {
    values.push_back(nlohmann::json::parse(item.text));
    EXPECT_EQ(item.reply_to, values.back().contains("id") ? std::optional(values.back()["id"].get<std::uint64_t>())
                                                           : std::nullopt);
  }
  return values;
}

TEST(PageQueue, RepliesAndEventsLeaveInTheOrderTheyWereMade) {
  int wakes = 0;
  auto queue = std::make_shared<PageQueue>([&] { ++wakes; });
  queue->push_event("turn:delta", {{"text", "a"}});
  queue->push_reply_text(1, "\"view\"");
  queue->push_failure(2, "No canvas is open.");
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(parsed(queue->take_all()), (std::vector<nlohmann::json>{
                                   {{"event", "turn:delta"}, {"payload", {{"text", "a"}}}},
                                   {{"id", 1}, {"ok", true}, {"value", "view"}},
                                   {{"id", 2}, {"ok", false}, {"error", "No canvas is open."}},
                               }));
  EXPECT_TRUE(queue->take_all().empty());
  queue->push_event("e", nullptr);
  EXPECT_EQ(wakes, 2);
}

TEST(PageQueue, WhatArrivesWhileTheLastDeliveryRunsInThePageGoesInTheNextOne) {
  int wakes = 0;
  auto queue = std::make_shared<PageQueue>([&] { ++wakes; });
  queue->push_event("turn:delta", {{"text", "a"}});
  EXPECT_EQ(queue->take_delivery().size(), 1u);
  // The page is still running it: the pieces streamed meanwhile wait, waking the drain once.
  for (const char* text : {"b", "c", "d"}) queue->push_event("turn:delta", {{"text", text}});
  EXPECT_TRUE(queue->take_delivery().empty());
  EXPECT_TRUE(queue->take_delivery().empty());
  EXPECT_EQ(wakes, 2);
  queue->delivered();
  auto items = parsed(queue->take_delivery());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["payload"]["text"], "b");
  EXPECT_EQ(items[2]["payload"]["text"], "d");
  // A drain that finds nothing holds nothing back: the next push is delivered at once.
  queue->delivered();
  EXPECT_TRUE(queue->take_delivery().empty());
  queue->push_reply_text(3, "null");
  EXPECT_EQ(queue->take_delivery().size(), 1u);
  EXPECT_EQ(wakes, 3);
}

TEST(PageQueue, OnlyTheFirstAnswerOfAReplyCounts) {
  auto queue = std::make_shared<PageQueue>([] {});
  Reply reply(queue, 5);
  reply.reject("first");
  reply.resolve("second");
  EXPECT_EQ(parsed(queue->take_all()), (std::vector<nlohmann::json>{{{"id", 5}, {"ok", false}, {"error", "first"}}}));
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
  auto items = parsed(queue->take_all());
  ASSERT_EQ(items.size(), std::size_t(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& item : items) {
    int t = item["payload"][0];
    EXPECT_EQ(item["payload"][1], next[t]++);
  }
  EXPECT_EQ(wakes, 1);
}

TEST(PageQueue, EncodedTextsAreSplicedUnchangedAndTextsAreQuoted) {
  auto queue = std::make_shared<PageQueue>([] {});
  queue->push_event_text("canvas:changed", R"({"name":"Plan","revision":2})");
  Reply(queue, 7).resolve_text(R"({"b":1,"a":2})");
  queue->push_failure(8, "Say \"hi\"");
  queue->push_event("canvas:notice", "bad \xff byte");
  EXPECT_EQ(queue->take_all(), (std::vector<PageItem>{
                                   {std::nullopt, R"({"event":"canvas:changed","payload":{"name":"Plan","revision":2}})"},
                                   {7, R"({"id":7,"ok":true,"value":{"b":1,"a":2}})"},
                                   {8, R"({"id":8,"ok":false,"error":"Say \"hi\""})"},
                                   {std::nullopt, "{\"event\":\"canvas:notice\",\"payload\":\"bad \xef\xbf\xbd byte\"}"},
                               }));
}

}  // namespace
}  // namespace ramifex::shell

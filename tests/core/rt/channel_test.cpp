/*
 * Runs bounded and unbounded channels between real threads and checks what each end is told when
 * the other is slow, closed, dropped or cancelled. A send answers with a bool, a receive with a
 * value or a RecvError. The channel ends for the receiver when the last sender is gone, so tests
 * that read to the end must first get rid of the sender they hold themselves. To show that a send
 * is blocked, a test pauses and then looks at an atomic which the sending thread changes after its
 * send returns.
 */
#include "core/rt/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.hpp"

namespace ramifex::rt {
namespace {

using namespace std::chrono_literals;
using ramifex::testing::eventually;
using ramifex::testing::pause_briefly;

// One place for eight senders makes nearly every send compete for room. Order is checked per
// sender only: items of different senders may mix freely.
TEST(Channel, ManySendersOnCapacityOneDeliverEverythingInPerSenderOrder) {
  constexpr int kSenders = 8;
  constexpr int kEach = 2000;
  auto [sender, receiver] = bounded_channel<std::pair<int, int>>(1);
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([s, tx = sender] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(tx.send({s, i}));
    });
  }
  // The threads hold copies, so this sender must go too. If it stayed, the channel would remain
  // open after the last thread ended and the loop below would wait forever.
  sender.release();

  // next[s] is the number due from sender s: after its 0 and 1 have arrived it is 2, so a lost,
  // repeated or swapped item fails the comparison.
  std::vector<int> next(kSenders, 0);
  int total = 0;
  while (auto item = receiver.recv()) {
    auto [s, i] = *item;
    ASSERT_EQ(i, next[s]) << "sender " << s;
    ++next[s];
    ++total;
  }
  // The loop stops on any error; asking again shows that it was the end of the channel.
  EXPECT_EQ(receiver.recv().error(), RecvError::Closed);
  EXPECT_EQ(total, kSenders * kEach);
  for (auto& thread : senders) thread.join();
}

TEST(Channel, SendWaitsWhileFullUntilOneIsRead) {
  constexpr int kCapacity = 64;
  auto [sender, receiver] = bounded_channel<int>(kCapacity);
  std::atomic<int> sent = 0;
  std::thread producer([&, tx = std::move(sender)] {
    // The bound is inclusive: 65 sends for 64 places, so the last one needs a read before it can
    // return.
    for (int i = 0; i <= kCapacity; ++i) {
      ASSERT_TRUE(tx.send(i));
      ++sent;
    }
  });
  ASSERT_TRUE(eventually([&] { return sent.load() == kCapacity; }));
  // A count of 64 shows only that the queue filled. The pause gives a 65th send that wrongly does
  // not wait the time to show itself.
  pause_briefly();
  EXPECT_EQ(sent.load(), kCapacity);  // the 65th waits
  EXPECT_EQ(receiver.recv().value(), 0);
  producer.join();
  EXPECT_EQ(sent.load(), kCapacity + 1);
  for (int i = 1; i <= kCapacity; ++i) EXPECT_EQ(receiver.recv().value(), i);
  EXPECT_EQ(receiver.recv().error(), RecvError::Closed);
}

TEST(Channel, BlockedSendEndsWithFalse) {
  // Each way a full channel's waiting send is released without room being made.
  enum class Release { DropReceiver, CloseReceiver, CancelGiveUp, CancelGiveUpParent };
  for (Release release : {Release::DropReceiver, Release::CloseReceiver, Release::CancelGiveUp,
                          Release::CancelGiveUpParent}) {
    SCOPED_TRACE(static_cast<int>(release));
    auto channel = bounded_channel<int>(1);
    // The optional lets one case destroy the receiver at a chosen moment while the others keep it
    // alive.
    auto receiver = std::make_optional(std::move(channel.receiver));
    CancelToken parent;
    CancelToken give_up = parent.child();
    // Takes the only place, so the second send has to wait until one of the releases.
    ASSERT_TRUE(channel.sender.send(1, give_up));
    std::atomic<bool> returned = false;
    std::optional<bool> result;
    std::thread producer([&] {
      result = channel.sender.send(2, give_up);
      returned = true;
    });
    pause_briefly();
    EXPECT_FALSE(returned.load());
    switch (release) {
      case Release::DropReceiver: receiver.reset(); break;
      case Release::CloseReceiver: receiver->close(); break;
      case Release::CancelGiveUp: give_up.cancel(); break;
      case Release::CancelGiveUpParent: parent.cancel(); break;
    }
    producer.join();
    // The join makes the producer's write to this plain variable visible here. An empty result
    // would fail the comparison as well.
    EXPECT_EQ(result, false);
  }
}

TEST(Channel, SendAfterReceiverCloseFailsButQueuedValuesStayReadable) {
  auto [sender, receiver] = bounded_channel<std::string>(4);
  ASSERT_TRUE(sender.send("kept"));
  receiver.close();
  EXPECT_TRUE(sender.receiver_closed());
  EXPECT_FALSE(sender.send("refused"));
  EXPECT_EQ(receiver.try_recv().value(), "kept");
  // Empty and not Closed, because the sender still exists even though the receiver has closed its
  // end.
  EXPECT_EQ(receiver.try_recv().error(), RecvError::Empty);
}

TEST(Channel, CancelledGiveUpDoesNotStopASendThatHasRoom) {
  // A provider that stops because of its token still gets its last event through.
  auto [sender, receiver] = bounded_channel<int>(2);
  CancelToken give_up;
  give_up.cancel();
  EXPECT_TRUE(sender.send(7, give_up));
  EXPECT_EQ(receiver.try_recv().value(), 7);
}

TEST(Channel, SendAllQueuesInOrderWaitingForRoomAndGivesUpWhenFull) {
  auto [sender, receiver] = bounded_channel<int>(2);
  std::vector<int> values{1, 2, 3, 4, 5};
  std::thread reader([&receiver] {
    for (int expected = 1; expected <= 5; ++expected) EXPECT_EQ(receiver.recv().value(), expected);
  });
  EXPECT_TRUE(sender.send_all(values, CancelToken()));
  reader.join();

  CancelToken give_up;
  std::vector<int> more{6, 7, 8};
  std::thread canceller([&] {
    pause_briefly();
    give_up.cancel();
  });
  // Nobody reads now: 6 and 7 fill both places and 8 waits until the cancel. The false result does
  // not take back what was already queued, as the reads below show.
  EXPECT_FALSE(sender.send_all(more, give_up));
  canceller.join();
  EXPECT_EQ(receiver.try_recv().value(), 6);
  EXPECT_EQ(receiver.try_recv().value(), 7);
  EXPECT_EQ(receiver.try_recv().error(), RecvError::Empty);
}

TEST(Channel, ReceiverSeesClosedOnlyWhenTheLastSenderIsGone) {
  auto [sender, receiver] = bounded_channel<int>(4);
  auto copy = std::make_optional(sender);
  ASSERT_TRUE(copy->send(1));
  sender.release();
  CancelToken stop;
  EXPECT_EQ(receiver.recv_for(0ms, stop).value(), 1);
  // The copy still keeps the channel open, so an empty queue runs into the timeout instead of
  // reporting Closed.
  EXPECT_EQ(receiver.recv_for(10ms, stop).error(), RecvError::TimedOut);
  copy.reset();
  EXPECT_EQ(receiver.recv_for(60s, stop).error(), RecvError::Closed);
}

TEST(Channel, SenderDestroyedWhileReceiverWaits) {
  for (int round = 0; round < 50; ++round) {
    auto channel = bounded_channel<int>(64);
    auto sender = std::make_optional(std::move(channel.sender));
    std::optional<std::expected<int, RecvError>> got;
    std::thread consumer([&] { got = channel.receiver.recv(); });
    // Even rounds give the consumer time to block first; odd rounds let the drop race with the
    // start of recv.
    if (round % 2 == 0) pause_briefly();
    sender.reset();
    consumer.join();
    EXPECT_EQ(got->error(), RecvError::Closed);
  }
}

TEST(Channel, RecvUntilEndsOnStopTokenDeadlineOrValue) {
  struct Case {
    const char* name;
    bool cancel_before;
    bool cancel_during;
    bool queued;
    std::chrono::milliseconds timeout;
    std::expected<int, RecvError> expected;
  };
  const Case cases[] = {
      {"cancelled while waiting", false, true, false, 60s, std::unexpected(RecvError::Cancelled)},
      {"cancelled before", true, false, false, 60s, std::unexpected(RecvError::Cancelled)},
      {"deadline passed", false, false, false, 0ms, std::unexpected(RecvError::TimedOut)},
      {"queued value wins over cancel", true, false, true, 60s, 5},
      {"queued value wins over deadline", false, false, true, 0ms, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [sender, receiver] = bounded_channel<int>(4);
    if (c.queued) {
      ASSERT_TRUE(sender.send(5));
    }
    CancelToken stop;
    if (c.cancel_before) stop.cancel();
    std::thread canceller;
    // The cancel may land before the wait begins or during it, and both must give Cancelled.
    if (c.cancel_during) canceller = std::thread([&] { stop.cancel(); });
    EXPECT_EQ(receiver.recv_for(c.timeout, stop), c.expected);
    if (canceller.joinable()) canceller.join();
  }
}

TEST(Channel, UnboundedSendsNeverWait) {
  auto [sender, receiver] = unbounded_channel<int>();
  // Nothing reads until all sends are done, so a send that waited for room would hang the test
  // here.
  for (int i = 0; i < 100'000; ++i) ASSERT_TRUE(sender.send(i));
  sender.release();
  int count = 0;
  while (receiver.recv()) ++count;
  EXPECT_EQ(count, 100'000);
}

TEST(Channel, MoveOnlyValuesTravel) {
  // A unique_ptr cannot be copied, so this compiles only if the value is moved all the way
  // through.
  auto [sender, receiver] = bounded_channel<std::unique_ptr<int>>(1);
  ASSERT_TRUE(sender.send(std::make_unique<int>(42)));
  EXPECT_EQ(*receiver.recv().value(), 42);
}

TEST(Channel, DroppingTheReceiverDropsQueuedValues) {
  auto [sender, receiver] = bounded_channel<std::shared_ptr<int>>(4);
  auto value = std::make_shared<int>(1);
  ASSERT_TRUE(sender.send(value));
  { auto gone = std::move(receiver); }
  // The queue held the second reference. It must go with the receiver, although the sender is
  // still alive.
  EXPECT_EQ(value.use_count(), 1);
}

}  // namespace
}  // namespace ramifex::rt

// Relaying a reply: 10,000 small deltas from a provider through the reply channel and the turn
// task to the event sink, against a bare mutex-and-deque hand-off of the same items from one
// thread to another with the same bound of 64 unread items. Both are timed from the provider's
// first send to the arrival of the last item; the engine should add at most 2x.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "core/engine/engine.hpp"
#include "core/engine/send_message.hpp"
#include "core/store/thread_md.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ramifex;
using Clock = std::chrono::steady_clock;

// Each delta carries the single character "x", so this count is also the number of bytes the sink
// must collect. A longer delta text would break the size checks that rely on that.
constexpr int kDeltas = 10'000;
constexpr std::string_view kThread = "t_relay0000000";

// Sends the deltas and a done, noting when it started.
class DeltaProvider : public engine::Provider {
 public:
  bool counts_usage() const override { return false; }
  engine::ReplyBody start_reply(engine::TurnRequest, engine::ReplySender sender, rt::CancelToken) override {
    // The body captures this, so the provider has to outlive the reply; the benchmark and the
    // registry both hold it. It is mutable because send() is called on the captured sender.
    return [this, sender = std::move(sender)]() mutable {
      // One provider serves all iterations, so each reply overwrites the start time of the one
      // before; it is read after the sink's wait() has returned.
      started = Clock::now();
      for (int i = 0; i < kDeltas; ++i) sender.send(engine::StreamEvent{engine::StreamEvent::Delta{"x"}});
      sender.send(engine::StreamEvent{engine::StreamEvent::Done{}});
    };
  }
  Clock::time_point started;
};

// Notes when the last delta arrived and when the reply was done.
class TimingSink : public engine::EventSink {
 public:
  void turn_delta(std::string_view, std::string_view text) override {
    received += text;
    // Equality holds for one delta, the 10,000th, so work done between it and the end of the turn
    // stays out of the measured time.
    if (received.size() == kDeltas) last_delta = Clock::now();
  }
  void turn_done(std::string_view, std::string_view) override { finish(); }
  // An error ends the wait just as a normal finish does; the benchmark then recognises a cut-off
  // reply by its short text.
  void turn_error(std::string_view, std::string_view) override { finish(); }
  void turn_reset(std::string_view) override {}
  void turn_activity(std::string_view, std::string_view) override {}
  void canvas_changed(const model::Canvas&) override {}
  void rename_settled(const engine::RenameOutcome&) override {}
  void notice(std::string_view) override {}
  void focus_thread(std::string_view) override {}

  void wait() {
    std::unique_lock lock(mutex);
    // The predicate covers a turn that finished before the wait began. received and last_delta are
    // written without the mutex, so they may be read only after this returns: finish() takes the
    // same mutex after the last write.
    ended.wait(lock, [&] { return done; });
  }

  std::string received;
  Clock::time_point last_delta;

 private:
  void finish() {
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  }
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
};

void BM_EngineRelay(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "ramifex-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so pattern holds the real folder name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path root = pattern;
  model::Canvas canvas;
  canvas.path = root / "Relay.ramifex";
  fs::create_directories(canvas.path / "threads");
  model::Thread thread;
  thread.id = kThread;
  thread.model = "bench:m";
  thread.named_by_user = true;
  canvas.threads.emplace(thread.id, thread);
  // A second reference is kept because the registry is moved into the engine, and started is still
  // needed after each turn.
  auto provider = std::make_shared<DeltaProvider>();
  engine::ProviderRegistry registry;
  registry.providers.emplace("bench", provider);
  auto engine = engine::make_engine(std::move(canvas), std::move(registry));

  for (auto _ : state) {
    // Without the clearing, each iteration would start with the messages of the earlier ones. The
    // lock is a temporary and is released at the end of this statement, before the send.
    engine->canvas->lock()->threads.at(std::string(kThread)).messages.clear();
    auto sink = std::make_shared<TimingSink>();
    if (!engine::send_message(*engine, kThread, "Go", sink)) state.SkipWithError("send failed");
    sink->wait();
    if (sink->received.size() != kDeltas) state.SkipWithError("deltas went missing");
    // Manual time runs from the provider's first send to the last delta, which leaves out the
    // clearing and the creation of the sink.
    state.SetIterationTime(std::chrono::duration<double>(sink->last_delta - provider->started).count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(kDeltas) * state.iterations());
  std::error_code error;
  fs::remove_all(root, error);
}
BENCHMARK(BM_EngineRelay)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareHandOff(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::condition_variable room;
    std::deque<std::string> queue;
    bool finished = false;
    Clock::time_point started;
    std::thread producer([&] {
      started = Clock::now();
      for (int i = 0; i < kDeltas; ++i) {
        std::unique_lock lock(mutex);
        // The producer blocks while the queue is at capacity, and resumes once the consumer has
        // popped an item and signalled room.
        room.wait(lock, [&] { return queue.size() < engine::kReplyChannelCapacity; });
        queue.emplace_back("x");
        arrived.notify_one();
      }
      std::lock_guard lock(mutex);
      // Set under the mutex, so the consumer cannot test its predicate, miss the change and then
      // sleep through the notification.
      finished = true;
      arrived.notify_one();
    });
    std::string received;
    while (true) {
      std::unique_lock lock(mutex);
      arrived.wait(lock, [&] { return !queue.empty() || finished; });
      // Empty after the wait means finished as well: items still queued when the producer ends are
      // drained first.
      if (queue.empty()) break;
      std::string item = std::move(queue.front());
      queue.pop_front();
      room.notify_one();
      // Unlocked before the append, so the producer can refill the queue meanwhile.
      lock.unlock();
      received += item;
    }
    const Clock::time_point last = Clock::now();
    // The end is stamped before the join, so thread teardown is not counted; the join in turn
    // makes the producer's write of started visible to the subtraction below.
    producer.join();
    benchmark::DoNotOptimize(received);
    state.SetIterationTime(std::chrono::duration<double>(last - started).count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(kDeltas) * state.iterations());
}
BENCHMARK(BM_BareHandOff)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

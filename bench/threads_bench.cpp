// The thread commands against the core calls they are built on, both measured in process CPU
// time (the command body runs on a command thread; waiting for the disk is not counted), with
// the allocator set as the application's process sets it.
// "Tidy up": thread_set_frames with 300 items through the dispatcher, against
// set_thread_frames, the snapshot and its encoding called directly; target at most 1.3x.
// Merge from the end of a 100-deep branch chain through the dispatcher, against the two
// collect_inherited_context calls on the same threads; target at most 2x.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_dispatch.hpp"
#include "app/open_request.hpp"
#include "app/start.hpp"
#include "core/context/collect.hpp"
#include "core/engine/snapshot.hpp"
#include "core/store/canvas_folder.hpp"
#include "core/store/canvas_view_json.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/store/thread_windows.hpp"
#include "platform/shell/page_queue.hpp"
#include "tests/support/fake_hub.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ramifex;

constexpr int kWindows = 300;
constexpr int kChainDepth = 100;
constexpr int kMessages = 6;
constexpr int kBlocks = 5;

model::Message message(int n, model::MessageRole role) {
  model::Message made{fmt::format("m_{:012}", n), role, text::Instant::now(), {}};
  for (int b = 0; b < kBlocks; ++b) {
    made.blocks.push_back({fmt::format("b_{:08}{:04}", n, b),
                           fmt::format("Block {} of message {} weighs the options: cost, risk and time.", b, n), 0});
  }
  return made;
}

// Adds a saved thread of kMessages messages, branched from `parent` when given.
std::string add_saved_thread(model::Canvas& canvas, int& counter, std::optional<model::Anchor> parent) {
  const std::string id = store::add_thread(canvas, "Thread", "test:m", parent, {});
  auto& thread = canvas.threads.at(id);
  for (int m = 0; m < kMessages; ++m) {
    thread.messages.push_back(message(counter++, m % 2 == 0 ? model::MessageRole::User : model::MessageRole::Assistant));
  }
  (void)store::save_thread(canvas, id);
  return id;
}

model::Anchor last_block(const model::Canvas& canvas, const std::string& id) {
  return {id, canvas.threads.at(id).messages.back().blocks.back().id};
}

// The application with one open canvas and a dispatcher, answering into a queue of its own.
class App {
 public:
  explicit App(model::Canvas canvas)
      : shell_(std::make_shared<testing::FakeShell>()), hub_(std::make_shared<testing::FakeHub>()) {
    shell_->state().manage(std::make_shared<app::PendingOpen>());
    state_ = shell_->state().manage(std::make_shared<app::AppState>(folder_.path(), hub_, rt::make_watch(false).second));
    engine_ = engine::make_engine(std::move(canvas));
    state_->open_canvas.replace(engine_);
    dispatcher_ = std::make_unique<app::CommandDispatcher>(shell_);
  }

  // Dispatches and sleeps until the answer is queued; false when it was a failure.
  bool call(const std::string& name, const nlohmann::json& args) {
    auto reply = std::make_shared<shell::Reply>(queue_, ++id_);
    dispatcher_->dispatch({name, args, "main", reply, false});
    std::unique_lock lock(mutex_);
    queued_.wait(lock, [&] { return answered_; });
    answered_ = false;
    lock.unlock();
    auto items = queue_->take_all();
    return !items.empty() && items.front().text.find("\"ok\":true") != std::string::npos;
  }

  engine::Engine& engine() { return *engine_; }

 private:
  testing::TempDir folder_;
  std::shared_ptr<testing::FakeShell> shell_;
  std::shared_ptr<testing::FakeHub> hub_;
  std::shared_ptr<app::AppState> state_;
  std::shared_ptr<engine::Engine> engine_;
  std::unique_ptr<app::CommandDispatcher> dispatcher_;
  std::mutex mutex_;
  std::condition_variable queued_;
  bool answered_ = false;
  std::shared_ptr<shell::PageQueue> queue_ = std::make_shared<shell::PageQueue>([this] {
    std::lock_guard lock(mutex_);
    answered_ = true;
    queued_.notify_one();
  });
  std::uint64_t id_ = 0;
};

struct TidyCanvas {
  testing::TempDir dir;
  model::Canvas canvas;
  std::vector<store::ThreadFrame> frames;

  TidyCanvas() {
    app::keep_freed_memory();
    canvas = *store::create_canvas_folder(dir / "Tidy.ramifex", "Tidy");
    int counter = 0;
    for (int i = 0; i < kWindows; ++i) {
      const std::string id = add_saved_thread(canvas, counter, std::nullopt);
      frames.push_back({id, {i * 40, i * 30, 320, 240}});
    }
    (void)store::save_manifest(canvas);
  }

  nlohmann::json args() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : frames) {
      list.push_back({{"threadId", item.thread_id},
                      {"frame", {{"x", item.frame.x}, {"y", item.frame.y}, {"w", item.frame.w}, {"h", item.frame.h}}}});
    }
    return {{"frames", list}};
  }
};

void BM_TidyUpThroughDispatcher(benchmark::State& state) {
  TidyCanvas tidy;
  const nlohmann::json args = tidy.args();
  App app(std::move(tidy.canvas));
  for (auto _ : state) {
    if (!app.call("thread_set_frames", args)) state.SkipWithError("thread_set_frames failed");
  }
}
BENCHMARK(BM_TidyUpThroughDispatcher)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TidyUpDirect(benchmark::State& state) {
  TidyCanvas tidy;
  auto engine = engine::make_engine(std::move(tidy.canvas));
  for (auto _ : state) {
    auto canvas = engine->canvas->lock();
    if (!store::set_thread_frames(*canvas, tidy.frames)) state.SkipWithError("set_thread_frames failed");
    auto view = engine::canvas_snapshot(*engine, *canvas);
    std::string text;
    store::serialize_canvas_view(view, text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TidyUpDirect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A chain of 100 threads, each branched from the last block of the one before, and a target
// branched from the chain's middle, so the merge carries the chain's second half.
struct ChainCanvas {
  testing::TempDir dir;
  model::Canvas canvas;
  model::Anchor source;
  std::string target;

  ChainCanvas() {
    app::keep_freed_memory();
    canvas = *store::create_canvas_folder(dir / "Chain.ramifex", "Chain");
    int counter = 0;
    std::optional<model::Anchor> parent;
    std::string middle;
    for (int depth = 0; depth < kChainDepth; ++depth) {
      const std::string id = add_saved_thread(canvas, counter, parent);
      parent = last_block(canvas, id);
      if (depth == kChainDepth / 2) middle = id;
    }
    source = *parent;
    target = add_saved_thread(canvas, counter, last_block(canvas, middle));
    (void)store::save_manifest(canvas);
  }
};

void BM_MergeThroughDispatcher(benchmark::State& state) {
  ChainCanvas chain;
  const nlohmann::json args = {{"source", {{"threadId", chain.source.thread_id}, {"blockId", chain.source.block_id}}},
                               {"targetThreadId", chain.target}};
  const std::string target = chain.target;
  App app(std::move(chain.canvas));
  for (auto _ : state) {
    if (!app.call("merge", args)) state.SkipWithError("merge failed");
    state.PauseTiming();
    app.engine().canvas->lock()->threads.at(target).notes.merges.clear();  // the next merge starts alike
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MergeThroughDispatcher)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_MergeAnchorTwoCollects(benchmark::State& state) {
  ChainCanvas chain;
  for (auto _ : state) {
    auto source = context::collect_inherited_context(chain.canvas, chain.source.thread_id);
    auto target = context::collect_inherited_context(chain.canvas, chain.target);
    benchmark::DoNotOptimize(source);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_MergeAnchorTwoCollects)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

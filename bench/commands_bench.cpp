// The command kernel against its anchors: decoding a 300-frame thread_set_frames argument
// against nlohmann's parse plus plain typed extraction of the same text, and canvas_open from
// one idle 100-thread canvas to another through the dispatcher against reading, snapshotting
// and encoding the target alone. Report each pair as a ratio, with the load average.
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "app/command_dispatch.hpp"
#include "app/start.hpp"
#include "app/commands/arguments.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/snapshot.hpp"
#include "core/model/ids.hpp"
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

namespace fs = std::filesystem;
using namespace ramifex;

// Writes the JSON by hand so both decoding benchmarks read identical text. Ids count up from a
// literal too large for a 32-bit int, so the sum is 64-bit and each id is distinct. For i = 2 the
// entry has threadId t_100000000002, x 74, y -22, w 420 and h 302. A count of 0 gives an empty
// frames array.
std::string frames_text(int count) {
  std::string text = R"({"frames":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"threadId":"t_)" + std::to_string(100000000000 + i) + R"(","frame":{"x":)" + std::to_string(i * 37) +
            R"(,"y":)" + std::to_string(-i * 11) + R"(,"w":420,"h":)" + std::to_string(300 + i) + "}}";
  }
  return text + "]}";
}

void BM_DecodeThreadFrames(benchmark::State& state) {
  const std::string text = frames_text(300);
  // Looked up once outside the loop, so finding the command is not part of the time.
  const auto& spec = *app::commands::find_command("thread_set_frames");
  for (auto _ : state) {
    // Parsed again in each round because the anchor does so too; moving it out of one loop alone
    // would skew the ratio.
    auto args = nlohmann::json::parse(text);
    auto decoded = app::commands::decode_arguments(spec, args, false);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeThreadFrames);

// The anchor: the same parse, then the fields taken out as their types without any checks.
void BM_DecodeThreadFramesAnchor(benchmark::State& state) {
  const std::string text = frames_text(300);
  for (auto _ : state) {
    auto args = nlohmann::json::parse(text);
    std::vector<store::ThreadFrame> frames;
    for (const auto& item : args["frames"]) {
      const auto& frame = item["frame"];
      // The item is const, so operator[] cannot add a missing key: each key read here has to be
      // one that frames_text writes.
      frames.push_back({item["threadId"].get<std::string>(),
                        {frame["x"].get<std::int32_t>(), frame["y"].get<std::int32_t>(),
                         frame["w"].get<std::int32_t>(), frame["h"].get<std::int32_t>()}});
    }
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(BM_DecodeThreadFramesAnchor);

// 100 threads of four messages each, saved in `folder`.
fs::path make_canvas(const fs::path& folder) {
  // The canvas is named after the folder without its extension, so A.ramifex becomes A.
  auto created = store::create_canvas_folder(folder, folder.stem().string());
  if (!created) std::abort();
  model::Canvas canvas = std::move(*created);
  for (int t = 0; t < 100; ++t) {
    const std::string id = store::add_thread(canvas, "Thread " + std::to_string(t), "test:m", std::nullopt, {});
    // A reference into the canvas, so the messages pushed below are already in it when save_thread
    // is given the canvas and the id.
    model::Thread& thread = canvas.threads.at(id);
    for (int m = 0; m < 4; ++m) {
      model::Message message;
      message.id = model::new_id(model::MESSAGE_PREFIX);
      message.role = m % 2 == 0 ? model::MessageRole::User : model::MessageRole::Assistant;
      // The first field grows by one per message, keeping the times in the order of the messages.
      message.created = text::Instant{1772357400 + m, 0};
      message.blocks.push_back(model::Block{model::new_id(model::BLOCK_PREFIX), "A paragraph of a reply, " + id, 0});
      thread.messages.push_back(std::move(message));
    }
    if (!store::save_thread(canvas, id)) std::abort();
  }
  // Saved once, after the loop, when the canvas holds all 100 threads.
  if (!store::save_manifest(canvas)) std::abort();
  return folder;
}

// The dispatcher over a fake shell, waiting for each answer on the queue's wake-up.
class Kernel {
 public:
  Kernel(const fs::path& data) : shell_(std::make_shared<testing::FakeShell>()) {
    shell_->state().manage(
        std::make_shared<app::AppState>(data, std::make_shared<testing::FakeHub>(), rt::make_watch(false).second));
    dispatcher_ = std::make_unique<app::CommandDispatcher>(shell_);
  }

  // Makes an asynchronous dispatch look like a plain call: the reply posts to queue_, whose
  // callback sets pending_ and ends the wait. Only the first queued text is returned, so calls
  // must come one at a time. The wait has no time limit.
  std::string call(const std::string& name, nlohmann::json args) {
    auto reply = std::make_shared<shell::Reply>(queue_, ++next_id_);
    if (!dispatcher_->dispatch({name, std::move(args), "main", reply})) std::abort();
    std::unique_lock lock(mutex_);
    // The predicate covers an answer that arrived before the wait began, as well as spurious
    // wake-ups.
    woken_.wait(lock, [&] { return pending_; });
    // Reset so that the next call waits for its own answer.
    pending_ = false;
    auto items = queue_->take_all();
    return items.empty() ? std::string() : std::move(items.front().text);
  }

 private:
  std::shared_ptr<testing::FakeShell> shell_;
  std::unique_ptr<app::CommandDispatcher> dispatcher_;
  std::mutex mutex_;
  std::condition_variable woken_;
  // Guarded by mutex_.
  bool pending_ = false;
  // The callback captures this and uses the mutex, condition variable and flag, which are declared
  // earlier and so exist before the queue does.
  std::shared_ptr<shell::PageQueue> queue_ = std::make_shared<shell::PageQueue>([this] {
    std::lock_guard lock(mutex_);
    pending_ = true;
    woken_.notify_one();
  });
  std::uint64_t next_id_ = 0;
};

// The allocator as the application sets it up.
struct TwoCanvases {
  // The body runs after the member initialisers, so the setting takes effect once both canvases
  // are written, but before the timed loop.
  TwoCanvases() { app::keep_freed_memory(); }
  // Has to stay above a and b, whose initialisers build their paths from it.
  testing::TempDir dir;
  fs::path a = make_canvas(dir / "A.ramifex");
  fs::path b = make_canvas(dir / "B.ramifex");
};

void BM_CanvasOpenSwitch(benchmark::State& state) {
  TwoCanvases canvases;
  testing::TempDir data;
  Kernel kernel(data.path());
  bool to_b = true;
  for (auto _ : state) {
    auto answer = kernel.call("canvas_open", {{"path", (to_b ? canvases.b : canvases.a).string()}});
    // Matches compact JSON, with no space after the colon. An empty answer from call also ends the
    // run here.
    if (answer.find("\"ok\":true") == std::string::npos) std::abort();
    to_b = !to_b;
  }
}
// Process CPU time includes work the dispatcher does on threads other than the calling one.
BENCHMARK(BM_CanvasOpenSwitch)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The anchor: the target read, snapshotted and encoded alone.
void BM_CanvasOpenSwitchAnchor(benchmark::State& state) {
  TwoCanvases canvases;
  bool to_b = true;
  for (auto _ : state) {
    auto canvas = store::open_canvas_folder(to_b ? canvases.b : canvases.a);
    if (!canvas) std::abort();
    auto engine = engine::make_engine(std::move(*canvas));
    std::string text;
    {
      // The lock is held through both snapshot and encoding, and the inner scope releases it
      // before the engine is destroyed at the end of the round.
      auto locked = engine->canvas->lock();
      store::serialize_canvas_view(engine::canvas_snapshot(*engine, *locked), text);
    }
    benchmark::DoNotOptimize(text);
    to_b = !to_b;
  }
}
BENCHMARK(BM_CanvasOpenSwitchAnchor)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

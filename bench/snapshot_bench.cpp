// The page's view of a large canvas: the snapshot (a deep copy, every thread's context size,
// the missing-text checks) plus its encoding, against nlohmann's dump() of the same view as a
// tree. The canvas: 300 threads in six branch chains of depth 50, each thread 20 messages of 10
// blocks, and 200 attachments on disk. The target is under 50 ms, at most 3x the dump.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/engine/engine.hpp"
#include "core/engine/snapshot.hpp"
#include "core/context/context_size.hpp"
#include "core/store/canvas_view_json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ramifex;

constexpr int kChains = 6;
// Six chains of 50 give 300 threads; with 20 messages of 10 blocks each, that is 6,000 messages
// and 60,000 blocks.
constexpr int kDepth = 50;
constexpr int kMessages = 20;
constexpr int kBlocks = 10;
constexpr int kAttachments = 200;

// Pads the number to twelve digits, so 't' and 57 give "t_000000000057". n must not be negative or
// longer than twelve digits, or the padding length would wrap around.
std::string numbered(char kind, int n) {
  std::string digits = std::to_string(n);
  return std::string(1, kind) + "_" + std::string(12 - digits.size(), '0') + digits;
}

// The accented letters take more than one byte in UTF-8, so the encoders also meet text that is
// not plain ASCII.
std::string block_text(int n) {
  return "Block " + std::to_string(n) + " weighs the **options**: cost, risk and time to ship, é and ü.";
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

model::Canvas large_canvas(const fs::path& folder) {
  model::Canvas canvas;
  canvas.path = folder;
  canvas.manifest.name = "Bench";
  int n = 0;
  for (int a = 0; a < kAttachments; ++a) {
    model::AttachmentMeta meta;
    // The index is written as four hex digits after twelve zeros: attachment 31 ends in "001f".
    meta.id = "a-" + std::string(12, '0') + fmt::format("{:04x}", a);
    meta.name = "file" + std::to_string(a) + ".pdf";
    meta.kind = attachments::AttachmentKind::Pdf;
    meta.text_chars = 1000;
    write(folder / "attachments" / meta.id / meta.name, "%PDF");
    // Every tenth attachment gets no text file although its metadata claims 1000 characters, so
    // the snapshot's checks meet both outcomes: 20 texts missing and 180 present.
    if (a % 10 != 0) write(folder / "attachments" / meta.id / "text.md", "text");
    canvas.attachments.push_back(std::move(meta));
  }
  for (int chain = 0; chain < kChains; ++chain) {
    // Reset for each chain, so its first thread has no parent and the chains stay separate.
    std::optional<model::Anchor> parent;
    for (int depth = 0; depth < kDepth; ++depth) {
      model::Thread thread;
      thread.id = numbered('t', chain * kDepth + depth);
      thread.name = "Thread " + thread.id;
      thread.model = "anthropic:claude";
      thread.parent = parent;
      for (int m = 0; m < kMessages; ++m) {
        model::Message message;
        // Messages share the block counter: a message takes the number of its first block, so the
        // ids run 0, 10, 20 and stay unique across the whole canvas.
        message.id = numbered('m', n);
        message.role = m % 2 == 0 ? model::MessageRole::User : model::MessageRole::Assistant;
        for (int b = 0; b < kBlocks; ++b, ++n) message.blocks.push_back({numbered('b', n), block_text(n), 0});
        thread.messages.push_back(std::move(message));
      }
      // The first message of each thread carries one attachment. depth stays below 50, so every
      // chain uses the same first 50 of the 200.
      thread.notes.attached[thread.messages.front().id] = {
          model::Attached{model::Attached::File{canvas.attachments[depth % kAttachments].id, "file.pdf"}}};
      // The next thread down branches from the last block of this one. This has to be read before
      // the thread is moved into the canvas below.
      parent = model::Anchor{thread.id, thread.messages.back().blocks.back().id};
      canvas.manifest.thread_order.push_back(thread.id);
      canvas.threads.emplace(thread.id, std::move(thread));
    }
  }
  return canvas;
}

struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "ramifex-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    engine = engine::make_engine(large_canvas(root / "Bench.ramifex"));
  }
  ~Fixture() {
    std::error_code error;
    fs::remove_all(root, error);
  }
  fs::path root;
  std::shared_ptr<engine::Engine> engine;
};

// Built on the first call and shared by the benchmarks here, which call it before their loops, so
// the building is not timed. They must leave the canvas unchanged, or later ones would measure a
// different one.
Fixture& fixture() {
  static Fixture shared;
  return shared;
}

void BM_SnapshotAndEncode(benchmark::State& state) {
  engine::Engine& engine = *fixture().engine;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text;
    {
      // The lock is held through both the snapshot and the encoding, and taking it is part of the
      // measured time.
      auto canvas = engine.canvas->lock();
      store::serialize_canvas_view(engine::canvas_snapshot(engine, *canvas), text);
    }
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotAndEncode)->Unit(benchmark::kMillisecond);

// The same view as an nlohmann tree, built once; only dump() is timed.
void BM_NlohmannDumpOfTheSameView(benchmark::State& state) {
  engine::Engine& engine = *fixture().engine;
  std::string text;
  {
    auto canvas = engine.canvas->lock();
    store::serialize_canvas_view(engine::canvas_snapshot(engine, *canvas), text);
  }
  // Parsing the encoder's own output guarantees the same content, and ordered_json keeps the keys
  // in their original order for the dump.
  const nlohmann::ordered_json tree = nlohmann::ordered_json::parse(text);
  for (auto _ : state) {
    std::string dumped = tree.dump();
    benchmark::DoNotOptimize(dumped);
  }
}
BENCHMARK(BM_NlohmannDumpOfTheSameView)->Unit(benchmark::kMillisecond);

void BM_EncodeOnly(benchmark::State& state) {
  engine::Engine& engine = *fixture().engine;
  model::CanvasView view;
  {
    auto canvas = engine.canvas->lock();
    // The snapshot is a deep copy, so the loop can encode it after the lock is released.
    view = engine::canvas_snapshot(engine, *canvas);
  }
  for (auto _ : state) {
    // A new string each time, so growing the buffer is counted, as it is in the dump.
    std::string text;
    store::serialize_canvas_view(view, text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond);

// The parts of the snapshot: the whole of it without the encoding, and the context sizes alone.
void BM_SnapshotOnly(benchmark::State& state) {
  engine::Engine& engine = *fixture().engine;
  for (auto _ : state) {
    auto canvas = engine.canvas->lock();
    // The view is destroyed inside the loop, so freeing the copy is timed too.
    model::CanvasView view = engine::canvas_snapshot(engine, *canvas);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_SnapshotOnly)->Unit(benchmark::kMillisecond);

// Set against BM_SnapshotOnly, this shows how much of the snapshot goes into sizing the contexts
// rather than into the copy and the file checks.
void BM_ContextSizesOnly(benchmark::State& state) {
  engine::Engine& engine = *fixture().engine;
  for (auto _ : state) {
    auto canvas = engine.canvas->lock();
    auto sizes = context::context_sizes(*canvas);
    benchmark::DoNotOptimize(sizes);
  }
}
BENCHMARK(BM_ContextSizesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

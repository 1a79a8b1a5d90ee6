// Opening a large canvas against reading its bytes and parsing its notes with nlohmann,
// and encoding a large canvas view against nlohmann's dump of an equivalent tree.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/model/canvas_view.hpp"
#include "core/model/ids.hpp"
#include "core/store/canvas_folder.hpp"
#include "core/store/canvas_view_json.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/store/thread_windows.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ramifex;

// A paragraph of ordinary prose with a little markdown, about 500 bytes.
std::string paragraph(std::size_t n) {
  return "Paragraph " + std::to_string(n) +
         " weighs the **options** we listed: cost, risk and the time it takes to ship. "
         "Each of them \"matters\" in its own way, and the trade-offs are not obvious at "
         "first sight; the team should write them down before the meeting, compare notes "
         "and pick the one that keeps the most doors open. Remember the `edge cases`: "
         "empty inputs, very large inputs, and inputs that arrive out of order. A short "
         "summary at the end helps the reader — é, ü and 漢字 included.";
}

// Temporary folders of this run, removed when the program ends.
struct BenchFolders {
  std::vector<fs::path> roots;
  ~BenchFolders() {
    std::error_code error;
    for (const fs::path& root : roots) fs::remove_all(root, error);
  }
};

fs::path bench_folder(std::string_view name) {
  static BenchFolders folders;
  std::string pattern = (fs::temp_directory_path() / "ramifex-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  folders.roots.emplace_back(pattern);
  return fs::path(pattern) / name;
}

// threads × messages messages of four blocks each (about 2 KB a message), saved to disk.
model::Canvas make_canvas(int threads, int messages) {
  auto created = store::create_canvas_folder(bench_folder("Bench.ramifex"), "Bench");
  if (!created) std::abort();
  model::Canvas canvas = std::move(*created);
  std::size_t n = 0;
  for (int t = 0; t < threads; ++t) {
    const std::string id = store::add_thread(canvas, "Thread " + std::to_string(t),
                                             "anthropic:claude-sonnet", std::nullopt, {});
    model::Thread& thread = canvas.threads.at(id);
    for (int m = 0; m < messages; ++m) {
      model::Message message;
      message.id = model::new_id(model::MESSAGE_PREFIX);
      message.role = m % 2 == 0 ? model::MessageRole::User : model::MessageRole::Assistant;
      message.created = text::Instant{1772357400 + m, 250'000'000};
      for (int b = 0; b < 4; ++b) {
        message.blocks.push_back(model::Block{model::new_id(model::BLOCK_PREFIX), paragraph(n++), 0});
      }
      thread.messages.push_back(std::move(message));
    }
    const model::Block& first = thread.messages.front().blocks.front();
    thread.notes.comments.push_back(model::Comment{model::new_id(model::COMMENT_PREFIX), first.id,
                                                   "Check this", text::Instant{1772357400, 0},
                                                   std::nullopt});
    thread.notes.marks.push_back(model::Mark{first.id, model::MarkState::Confirm, std::nullopt});
    if (!store::save_thread(canvas, id)) std::abort();
  }
  if (!store::save_manifest(canvas)) std::abort();
  return canvas;
}

const model::Canvas& large_canvas() {
  static const model::Canvas canvas = make_canvas(500, 50);
  return canvas;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void BM_OpenCanvasFolder(benchmark::State& state) {
  const model::Canvas& canvas = large_canvas();
  for (auto _ : state) {
    auto opened = store::open_canvas_folder(canvas.path);
    if (!opened) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_OpenCanvasFolder)->Unit(benchmark::kMillisecond);

// The floor: the same bytes read, and the notes parsed by nlohmann.
void BM_ReadBytesAndParseNotes(benchmark::State& state) {
  const model::Canvas& canvas = large_canvas();
  for (auto _ : state) {
    std::size_t total = slurp(canvas.path / "ramifex.json").size() +
                        slurp(canvas.path / "shelf.json").size() +
                        slurp(canvas.path / "attachments.json").size();
    for (const std::string& id : canvas.manifest.thread_order) {
      total += slurp(canvas.path / "threads" / (id + ".md")).size();
      nlohmann::json notes = nlohmann::json::parse(slurp(canvas.path / "threads" / (id + ".json")));
      benchmark::DoNotOptimize(notes);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadBytesAndParseNotes)->Unit(benchmark::kMillisecond);

model::CanvasView view_of(const model::Canvas& canvas) {
  model::CanvasView view;
  view.name = "Bench";
  view.data = {canvas.manifest, canvas.threads, canvas.shelf, canvas.attachments};
  view.revision = 1;
  for (const auto& [id, thread] : canvas.threads) view.context_chars[id] = 1000;
  return view;
}

const model::CanvasView& ten_mb_view() {
  static const model::CanvasView view = view_of(make_canvas(100, 50));
  return view;
}

void BM_SerializeCanvasView(benchmark::State& state) {
  const model::CanvasView& view = ten_mb_view();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text;
    store::serialize_canvas_view(view, text);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeCanvasView)->Unit(benchmark::kMillisecond);

// The same view as an nlohmann tree, built once; only dump() is timed.
void BM_NlohmannDumpOfEquivalentTree(benchmark::State& state) {
  std::string text;
  store::serialize_canvas_view(ten_mb_view(), text);
  const nlohmann::ordered_json tree = nlohmann::ordered_json::parse(text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string dumped = tree.dump();
    bytes = dumped.size();
    benchmark::DoNotOptimize(dumped);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_NlohmannDumpOfEquivalentTree)->Unit(benchmark::kMillisecond);

}  // namespace

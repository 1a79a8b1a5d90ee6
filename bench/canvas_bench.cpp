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

#include "bench/large_canvas.hpp"
#include "core/store/canvas_view_json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ramifex;
using ramifex::bench::make_canvas;
using ramifex::bench::view_of;

// Built on the first call and kept for the whole run. Both benchmarks that read it fetch it before
// their timed loop, so building it is never timed and both read the same folder.
const model::Canvas& large_canvas() {
  static const model::Canvas canvas = make_canvas(500, 500 * 50);
  return canvas;
}

std::string slurp(const fs::path& path) {
  // A file that can't be opened comes back as an empty string, like an empty file: a `.md` then
  // adds 0 to the total below, while a notes file makes nlohmann's parse throw.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void BM_OpenCanvasFolder(benchmark::State& state) {
  const model::Canvas& canvas = large_canvas();
  for (auto _ : state) {
    // Declared inside the loop, so freeing the result is timed along with opening it.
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
    // Each thread has two files named by its id: the text is only read, the notes are read and
    // parsed.
    for (const std::string& id : canvas.manifest.thread_order) {
      total += slurp(canvas.path / "threads" / (id + ".md")).size();
      nlohmann::json notes = nlohmann::json::parse(slurp(canvas.path / "threads" / (id + ".json")));
      benchmark::DoNotOptimize(notes);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadBytesAndParseNotes)->Unit(benchmark::kMillisecond);

const model::CanvasView& ten_mb_view() {
  static const model::CanvasView view = view_of(make_canvas(100, 100 * 50));
  return view;
}

void BM_SerializeCanvasView(benchmark::State& state) {
  const model::CanvasView& view = ten_mb_view();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh string each round, so its growth is timed, as it is for the string `dump()` returns.
    std::string text;
    store::serialize_canvas_view(view, text);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  // `bytes` holds one round's length, not a sum: 1,000 bytes over 30 iterations report 30,000.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeCanvasView)->Unit(benchmark::kMillisecond);

// The same view as an nlohmann tree, built once; only dump() is timed.
void BM_NlohmannDumpOfEquivalentTree(benchmark::State& state) {
  std::string text;
  store::serialize_canvas_view(ten_mb_view(), text);
  // The ordered type keeps the keys as the serializer wrote them; plain `json` would sort them.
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

// The block split against the parser it stands on, the thread file's save, and the table
// guard. Prints the ratio of the split to a parse-only run of the same text.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/blocks.hpp"
#include "core/model/canvas.hpp"
#include "core/model/ids.hpp"
#include "core/store/thread_md.hpp"

namespace {

using namespace ramifex;

// About `bytes` of the markdown a model writes: headings, paragraphs with inline markup,
// nested lists, code, tables, quotes and rules.
std::string typical_markdown(std::size_t bytes) {
  static const char* const SECTIONS[] = {
      "## Findings\n\nThe **first** result shows that `cache_size` matters more than the *thread "
      "count*; see [the notes](https://example.com/notes) for details.\n\n",
      "- Gather inputs\n  - logs from the last week\n  - metrics, sampled hourly\n- Decide on a "
      "plan\n  1. compare\n  2. pick one\n- [ ] follow up\n- [x] done\n\n",
      "```python\ndef score(items):\n    return sum(i.weight for i in items)\n```\n\n",
      "| option | cost | risk |\n|---|---:|:---:|\n| A | 10 | low |\n| B | 25 | ~~high~~ "
      "medium |\n\n",
      "> A quoted remark that spans\n> two lines, with a list:\n> - one\n> - two\n\n",
      "Setext heading\n--------------\n\nA closing paragraph with an image ![x](y.png) and a "
      "line break  \nright here.\n\n---\n\n",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < bytes; ++i) text += SECTIONS[i % std::size(SECTIONS)];
  return text;
}

void parse_only(const std::string& text) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* root = cmark_parser_finish(parser);
  cmark_node_free(root);
  cmark_parser_free(parser);
}

// 100,000 list items nested on one line ("- - - … x"), about 200 KB: a shape a reply or a
// pasted text can take, and where a walk back to the line's start per item would be
// quadratic.
const std::string& one_line_nested_items() {
  static const std::string text = [] {
    std::string nested;
    for (int i = 0; i < 100'000; ++i) nested += "- ";
    return nested + "x\n";
  }();
  return text;
}

const std::string& four_megabytes() {
  static const std::string text = typical_markdown(4u << 20);
  return text;
}

// The split and the parse it stands on, over the same text.
void BM_SegmentMarkdown(benchmark::State& state, const std::string& (*text_of)()) {
  const std::string& text = text_of();
  for (auto _ : state) benchmark::DoNotOptimize(model::segment_markdown(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void BM_CmarkParseOnly(benchmark::State& state, const std::string& (*text_of)()) {
  const std::string& text = text_of();
  for (auto _ : state) parse_only(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_SegmentMarkdown, typical, four_megabytes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CmarkParseOnly, typical, four_megabytes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SegmentMarkdown, one_line_nested_items, one_line_nested_items)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CmarkParseOnly, one_line_nested_items, one_line_nested_items)->Unit(benchmark::kMillisecond);

// A thread of 1,000 messages, about 2 MB, saved with both of its files.
model::Canvas thousand_message_canvas(const std::filesystem::path& folder) {
  model::Canvas canvas;
  canvas.path = folder;
  model::Thread thread;
  thread.id = model::new_id('t');
  thread.name = "Benchmark";
  thread.model = "anthropic:claude";
  const std::string reply = typical_markdown(1100);
  for (int i = 0; i < 1000; ++i) {
    thread.messages.push_back({model::new_id('m'),
                               i % 2 ? model::MessageRole::Assistant : model::MessageRole::User,
                               {}, model::split_into_blocks(reply)});
  }
  canvas.threads[thread.id] = std::move(thread);
  return canvas;
}

void BM_SaveThread(benchmark::State& state) {
  char pattern[] = "/tmp/ramifex-bench-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  const model::Canvas canvas = thousand_message_canvas(folder);
  const std::string& id = canvas.threads.begin()->first;
  for (auto _ : state) {
    if (!store::save_thread(canvas, id)) state.SkipWithError("save failed");
  }
  state.counters["bytes"] = static_cast<double>(
      std::filesystem::file_size(folder / "threads" / (id + ".md")));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderThreadMd(benchmark::State& state) {
  const model::Canvas canvas = thousand_message_canvas("/nonexistent");
  for (auto _ : state) benchmark::DoNotOptimize(store::render_thread_md(canvas.threads.begin()->second));
}
BENCHMARK(BM_RenderThreadMd)->Unit(benchmark::kMillisecond);

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class F>
double cpu_time_of(F run) {
  const double start = cpu_seconds();
  run();
  return cpu_seconds() - start;
}

double peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// The crafted message: 2,000 header cells over 40,000 one-cell rows, about 128 KB.
std::string crafted_table() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "| a ";
  text += "|\n";
  for (int i = 0; i < 2000; ++i) text += "|---";
  text += "|\n";
  for (int i = 0; i < 40000; ++i) text += "|a\n";
  return text;
}

// The split against a parse-only run of the same text: interleaved runs and the best CPU
// time of each, so a busy machine disturbs both alike.
void print_ratio(const char* what, const std::string& text, int runs) {
  double split = 1e9;
  double parse = 1e9;
  for (int i = 0; i < runs; ++i) {
    split = std::min(split, cpu_time_of([&] { benchmark::DoNotOptimize(model::segment_markdown(text)); }));
    parse = std::min(parse, cpu_time_of([&] { parse_only(text); }));
  }
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("segment_markdown on %s (%.1f MB): %.1f ms; parse only: %.1f ms; ratio %.2fx (load average %.1f)\n",
              what, static_cast<double>(text.size()) / (1 << 20), split * 1e3, parse * 1e3, split / parse, load[0]);
}

void print_summary() {
  const std::string crafted = crafted_table();
  const double before = peak_megabytes();
  const double guarded = cpu_time_of([&] { benchmark::DoNotOptimize(model::segment_markdown(crafted)); });
  std::printf("crafted %zu KB table: %.1f ms, peak memory %.0f MB (%.0f MB before)\n",
              crafted.size() / 1024, guarded * 1e3, peak_megabytes(), before);

  print_ratio("typical markdown", four_megabytes(), 9);
  // Target: within 2x of parse-only.
  print_ratio("100,000 items nested on one line", one_line_nested_items(), 5);
}

}  // namespace

int main(int argc, char** argv) {
  print_summary();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Extraction costs: starting the executable in its extraction role against a plain program,
// the PDF reader against pdftotext (the same engine), and a child flooding its output.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/attachments/extract_helper.hpp"
#include "core/attachments/pdf_text.hpp"
#include "core/rt/child_process.hpp"
#include "tests/support/sample_documents.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ramifex;

// CPU time that reaped children used so far, in milliseconds: unlike wall time it does not
// depend on how busy the machine is.
double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Reports the children's CPU time per iteration since `start`.
void count_children_cpu(benchmark::State& state, double start) {
  state.counters["child_cpu_ms"] =
      benchmark::Counter(children_cpu_ms() - start, benchmark::Counter::kAvgIterations);
}

// Runs a program to its end and answers how many bytes it printed.
std::size_t run_to_end(const std::filesystem::path& program, std::vector<std::string> args) {
  rt::SpawnOptions options;
  options.program = program;
  options.args = std::move(args);
  options.stdout_mode = rt::Stdio::Pipe;
  auto child = rt::spawn_child(options);
  if (!child) return 0;
  const std::size_t printed = child->take_stdout().read_to_end().size();
  (void)child->wait();
  return printed;
}

const testing::TempDir& files() {
  static const testing::TempDir dir;
  return dir;
}

std::filesystem::path small_text() {
  const auto path = files() / "small.txt";
  if (!std::filesystem::exists(path)) testing::write_file(path, "A small file of plain text.\n");
  return path;
}

// A PDF of `pages` pages, each of 45 lines of ordinary prose.
std::filesystem::path pdf_of(std::size_t pages) {
  const auto path = files() / ("doc" + std::to_string(pages) + ".pdf");
  if (std::filesystem::exists(path)) return path;
  std::vector<std::vector<std::string>> content(pages);
  for (std::size_t page = 0; page < pages; ++page) {
    for (int line = 0; line < 45; ++line) {
      content[page].push_back("Page " + std::to_string(page + 1) + ", line " +
                              std::to_string(line + 1) +
                              ": the quick brown fox jumps over the lazy dog again.");
    }
  }
  testing::write_file(path, testing::make_pdf(content));
  return path;
}

void BM_StartExtractionChild(benchmark::State& state) {
  const double cpu = children_cpu_ms();
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_to_end(RAMIFEX_EXE, {"--ramifex-extract", "text", small_text()}));
  }
  count_children_cpu(state, cpu);
}
BENCHMARK(BM_StartExtractionChild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartCat(benchmark::State& state) {
  const double cpu = children_cpu_ms();
  for (auto _ : state) benchmark::DoNotOptimize(run_to_end("/bin/cat", {small_text()}));
  count_children_cpu(state, cpu);
}
BENCHMARK(BM_StartCat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfReaderInProcess(benchmark::State& state) {
  const std::string bytes = testing::read_file(pdf_of(std::size_t(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(attachments::extract_pdf(bytes));
}
BENCHMARK(BM_PdfReaderInProcess)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfThroughChild(benchmark::State& state) {
  const auto path = pdf_of(std::size_t(state.range(0)));
  const attachments::HelperCommand exe{RAMIFEX_EXE, {}, {}};
  const double cpu = children_cpu_ms();
  for (auto _ : state) {
    benchmark::DoNotOptimize(attachments::extract_in_child(
        exe, attachments::AttachmentKind::Pdf, path, 60, attachments::never_cancelled));
  }
  count_children_cpu(state, cpu);
}
BENCHMARK(BM_PdfThroughChild)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftotext(benchmark::State& state) {
  const auto path = pdf_of(std::size_t(state.range(0)));
  const double cpu = children_cpu_ms();
  for (auto _ : state) benchmark::DoNotOptimize(run_to_end("/usr/bin/pdftotext", {path, "-"}));
  count_children_cpu(state, cpu);
}
BENCHMARK(BM_Pdftotext)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child writes 300 MiB; the parent keeps 256 MiB, then gives up on the text.
void BM_FloodedOutput(benchmark::State& state) {
  const attachments::HelperCommand flood{
      "/bin/sh", {"-c", "exec \"$0\" \"$1\" __flood \"$3\"", RAMIFEX_EXE}, {{"RAMIFEX_EXTRACT_TEST", "1"}}};
  const double cpu = children_cpu_ms();
  for (auto _ : state) {
    benchmark::DoNotOptimize(attachments::extract_in_child(
        flood, attachments::AttachmentKind::Text, small_text(), 60, attachments::never_cancelled));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
  count_children_cpu(state, cpu);
}
BENCHMARK(BM_FloodedOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

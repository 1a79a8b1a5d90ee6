// Import costs: reading a 200 MB file into a canvas (read, SHA-256, copy; the extraction is a
// stand-in) against `sha256sum` plus `cp` of the same file in the same run, and the peak
// resident memory of a drop of 20 files of 50 MB against the import of one. Each figure is a
// ratio against its anchor, with the load average beside it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "bench/cpu_clock.hpp"
#include "core/engine/file_import.hpp"
#include "core/engine/import_read.hpp"
#include "core/engine/import_readers.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/import_drop.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ramifex;

constexpr std::size_t kMiB = 1024 * 1024;

using ramifex::bench::load_average;

// Counts the calling thread alone, so CPU time spent on other threads would not show up in a
// difference of two readings.
double thread_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts only children that have ended and been waited for. std::system waits for its shell, and
// the shell for the commands it runs, so a reading taken after it returns includes them.
double children_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// The clock's starting point is arbitrary, so only the difference of two readings means something.
// Being steady, it does not jump when the system time is set.
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A file of `bytes` that compresses badly, written once per run.
fs::path file_of(const fs::path& path, std::size_t bytes) {
  // Only the size is compared, not the contents. A file of another size is truncated and written
  // anew.
  if (fs::exists(path) && fs::file_size(path) == bytes) return path;
  std::string block(kMiB, '\0');
  // The generator works by shifts and xors alone, so a state of zero would stay zero for good. The
  // fixed start gives the same bytes in every run.
  std::uint64_t x = 0x9e3779b97f4a7c15;
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    for (char& c : block) {
      // The state carries over from block to block, so the block is refilled with new bytes for
      // each write instead of repeating one megabyte.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      c = static_cast<char>(x);
    }
    // The last write is cut to what remains: for 2.5 MiB the writes are 1, 1 and 0.5 MiB.
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
  }
  return path;
}

// The extraction returns a fixed text without opening the path, so its cost stays out of the
// figures.
engine::ReadTools stand_in_tools() {
  return engine::ReadTools{[](attachments::AttachmentKind, const fs::path&, const rt::CancelToken&) {
                             return attachments::ExtractOutcome{"text", model::TextStatus::ok()};
                           },
                           [] { return std::chrono::system_clock::now(); }, nullptr};
}

// One folder serves both benchmarks and outlives each iteration, so whatever must be fresh for an
// iteration has to be removed there.
const testing::TempDir& scratch() {
  static const testing::TempDir dir;
  return dir;
}

void BM_Import200MBAgainstSha256sumAndCp(benchmark::State& state) {
  const fs::path source = file_of(scratch() / "big.txt", 200 * kMiB);
  const fs::path canvas = scratch() / "C.ramifex";
  const fs::path copy = scratch() / "copy.txt";
  const engine::ReadTools tools = stand_in_tools();
  double import_cpu = 0, import_wall = 0, anchor_cpu = 0, anchor_wall = 0;
  for (auto _ : state) {
    // Each iteration starts without the earlier canvas and copy, outside the timed part. Removing
    // a path that does not exist is no error, so the first iteration passes here too.
    fs::remove_all(canvas);
    fs::remove(copy);
    fs::create_directories(canvas);
    double cpu = thread_cpu_seconds(), wall = wall_seconds();
    auto read = engine::import_file_blocking(engine::ReadInputs{canvas, source, rt::CancelToken(), nullptr, false},
                                             tools);
    import_cpu += thread_cpu_seconds() - cpu;
    import_wall += wall_seconds() - wall;
    if (!read) state.SkipWithError(read.error().c_str());

    // The children's total is cumulative over the process, so the anchor needs its own starting
    // mark, taken after the import is done.
    cpu = children_cpu_seconds(), wall = wall_seconds();
    // The anchor reads the source twice, once to hash and once to copy. With && a failed hash
    // skips the copy and becomes the status of the whole command.
    const std::string anchor = fmt::format("sha256sum '{}' >/dev/null && cp '{}' '{}'", source.string(),
                                           source.string(), copy.string());
    if (std::system(anchor.c_str()) != 0) state.SkipWithError("the anchor failed");
    anchor_cpu += children_cpu_seconds() - cpu;
    anchor_wall += wall_seconds() - wall;
  }
  // A ratio of sums, not a mean of ratios: imports of 0.2, 0.3 and 0.4 s against anchors of 0.6 s
  // each give 0.9 / 1.8 = 0.5.
  state.counters["cpu_ratio"] = import_cpu / anchor_cpu;
  state.counters["wall_ratio"] = import_wall / anchor_wall;
  state.counters["load_avg"] = load_average();
}
BENCHMARK(BM_Import200MBAgainstSha256sumAndCp)->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident memory above what the process held when the peak was reset.
class PeakGrowth {
 public:
  // Writing 5 sets the kernel's peak mark back to the current resident size. The temporary stream
  // closes at the end of its statement, so the reset has reached the kernel before the base is
  // read.
  PeakGrowth() {
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = status_kib("VmRSS:");
  }
  // Both values are in KiB: a base of 204800 and a peak of 307200 give 100 MiB.
  double mib() const { return double(status_kib("VmHWM:") - base_) / 1024.0; }

 private:
  // The key includes the colon and must begin the line. std::stol skips the blanks after it and
  // stops at the unit, so "VmRSS:   2048 kB" gives 2048. Without a matching line the result is 0.
  static long status_kib(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with(key)) return std::stol(line.substr(key.size()));
    }
    return 0;
  }
  long base_ = 0;
};

void BM_DropOf20x50MBPeakMemoryAgainstOneFile(benchmark::State& state) {
  const fs::path one = file_of(scratch() / "fifty.txt", 50 * kMiB);
  testing::DroppedFiles files;
  for (int i = 0; i < 20; ++i) {
    const fs::path link = scratch() / fmt::format("fifty-{}.txt", i);
    // Hard links give twenty names to one file, so the drop needs 50 MiB of disk and not 1000.
    // Creating a link that exists would throw, hence the check.
    if (!fs::exists(link)) fs::create_hard_link(one, link);
    files.emplace_back(link, engine::FilingPlan{engine::FilingPlan::ShelfOnly{}});
  }
  engine::ReadTools tools = stand_in_tools();
  // A slow stand-in keeps every reader busy, so that as many contents as may be held are.
  tools.extract = [](attachments::AttachmentKind, const fs::path&, const rt::CancelToken&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return attachments::ExtractOutcome{"text", model::TextStatus::ok()};
  };
  double drop_mib = 0, one_mib = 0;
  for (auto _ : state) {
    {
      // This scope destroys the single import's fixture and result before the drop begins, so they
      // are not held beside it.
      testing::EngineFixture fixture{model::Canvas{}};
      // Made after the fixture, so the fixture's own memory belongs to the base and not to the
      // growth.
      const PeakGrowth growth;
      auto read = engine::import_file_blocking(
          engine::ReadInputs{fixture.folder, one, rt::CancelToken(), nullptr, false}, tools);
      one_mib = growth.mib();
      if (!read) state.SkipWithError(read.error().c_str());
    }
    testing::EngineFixture fixture{model::Canvas{}};
    engine::ImportReaders readers(engine::default_reader_bounds(), tools);
    // The fixture and the readers exist by now, so the growth covers what the drop adds. It is
    // read only after join has returned.
    const PeakGrowth growth;
    (void)testing::drop_files(fixture, readers, files).join();
    drop_mib = growth.mib();
  }
  state.counters["one_file_MiB"] = one_mib;
  state.counters["drop_MiB"] = drop_mib;
  // A ratio of 1 would mean that twenty files need no more memory at their peak than one; 200 MiB
  // against 50 gives 4.
  state.counters["ratio"] = drop_mib / one_mib;
  state.counters["load_avg"] = load_average();
}
BENCHMARK(BM_DropOf20x50MBPeakMemoryAgainstOneFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// A drop of thousands of files against the bounds of the import readers. Alone in its process,
// so that the threads counted are this drop's own; its canvas lives in memory when the machine
// offers a memory file system, since each of its thousands of filings syncs two files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/engine/file_import.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_extractor.hpp"
#include "tests/support/import_drop.hpp"

namespace ramifex::engine {
namespace {

namespace fs = std::filesystem;
using namespace ramifex::testing;

std::size_t thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) return std::stoul(line.substr(8));
  }
  return 0;
}

class LargeDrop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  }

  // The most threads the process ran while the files of a drop were filed, checking that they
  // were filed in drop order.
  std::size_t peak_threads_of(int files) {
    ImportReaders bounded(ReaderBounds{4, 2}, fake.tools());
    DroppedFiles list;
    for (int i = 0; i < files; ++i) {
      const fs::path path = f.dir / "in" / fmt::format("{:04}.md", i);
      write_file(path, fmt::format("the content of every file of a drop of {}", files));
      list.emplace_back(path, FilingPlan{FilingPlan::ShelfOnly{}});
    }
    // Counted at every filing, while the reads of the files after it still run.
    std::vector<std::string> next_waiting;
    std::size_t peak = 0;
    f.sink->on_canvas_changed([&](const model::Canvas&) {
      peak = std::max(peak, thread_count());
      auto imports = f.engine->import_map->lock();
      next_waiting.push_back(imports->empty() ? "" : imports->begin()->second.name);
    });
    EXPECT_TRUE(drop_files(f, bounded, std::move(list)).join().has_value());
    EXPECT_EQ(next_waiting.size(), static_cast<std::size_t>(files));
    for (std::size_t i = 0; i < next_waiting.size(); ++i) {
      EXPECT_EQ(next_waiting[i], i + 1 < next_waiting.size() ? fmt::format("{:04}.md", i + 1) : "");
    }
    return peak;
  }

  EngineFixture f{model::Canvas{}};
  FakeExtractor fake;
};

TEST_F(LargeDrop, ThousandsOfFilesKeepToTheBoundsAndAreFiledInOrder) {
  fake.set_default_delay(std::chrono::milliseconds(2));
  const std::size_t before = thread_count();
  const std::size_t small = peak_threads_of(20);
  const std::size_t large = peak_threads_of(2000);
  EXPECT_EQ(fake.started().size(), 2020u);
  EXPECT_LE(fake.peak_running(), 4u);
  EXPECT_LE(large, small) << before;
  EXPECT_LT(small, before + 20);  // not a thread per file even then
}

}  // namespace
}  // namespace ramifex::engine

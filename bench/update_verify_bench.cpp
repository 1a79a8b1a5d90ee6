// Checking a downloaded update: our hash and signature checks of a 100 MB file against the
// `minisign -V` program on the same file, in the same run. Both read the file from the page
// cache; ours is timed as process CPU, minisign's as its CPU as a child, so the load of the
// machine does not enter the ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "platform/updater/minisign.hpp"
#include "tests/support/minisign_keys.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ramifex;

constexpr std::size_t kFileBytes = 100u << 20;

struct Release {
  testing::TempDir folder;
  testing::MinisignKeys keys;
  std::string signature;

  Release() {
    std::string bytes(kFileBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    testing::write_file(file(), bytes);
    signature = keys.sign(bytes, "version:0.1.3");
    testing::write_file(folder / "release.minisig", signature);
    testing::write_file(folder / "k.pub", *updater::decode_base64(keys.configured_key()));
  }
  std::filesystem::path file() const { return folder / "release"; }
};

const Release& release() {
  static const Release made;
  return made;
}

double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_VerifyOurs(benchmark::State& state) {
  const Release& made = release();
  auto key = updater::parse_public_key(made.keys.configured_key());
  auto signature = updater::parse_signature(made.signature);
  std::string buffer(1 << 16, '\0');
  for (auto _ : state) {
    const int fd = ::open(made.file().c_str(), O_RDONLY | O_CLOEXEC);
    updater::FileHasher hasher;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    if (!updater::verify_signature(*key, *signature, hasher.finish(), "0.1.3")) state.SkipWithError("did not verify");
  }
  state.counters["load_avg"] = [] {
    double load[1] = {0};
    getloadavg(load, 1);
    return load[0];
  }();
}

void BM_MinisignVerify(benchmark::State& state) {
  const Release& made = release();
  const std::string command =
      fmt::format("minisign -V -q -p '{}' -m '{}' -x '{}' >/dev/null 2>&1", (made.folder / "k.pub").string(),
                  made.file().string(), (made.folder / "release.minisig").string());
  const double start = children_cpu_ms();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("minisign did not verify");
  }
  state.counters["child_cpu_ms"] =
      benchmark::Counter(children_cpu_ms() - start, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_VerifyOurs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(BM_MinisignVerify)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The Codex connection's reader routing 1,000,000 notification lines to 50 subscriptions (read
// from a pipe in 8 KiB pieces, parsed, classified, queued on each thread's channel), against
// parsing the same lines with the same JSON library on one thread. The parse counts the process's
// CPU time, the routing the CPU time of the reader thread alone (the subscribers drain meanwhile,
// on the benchmark's thread); the reader should cost at most 2x the bare parse.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/providers/codex_connection.hpp"
#include "core/rt/environment.hpp"

namespace {

using namespace ramifex;
using nlohmann::json;

constexpr int kLines = 1'000'000;
constexpr int kThreads = 50;

const std::string& notification_lines() {
  static const std::string lines = [] {
    std::string out;
    for (int i = 0; i < kLines; ++i) {
      out += json{{"jsonrpc", "2.0"},
                  {"method", "item/agentMessage/delta"},
                  {"params",
                   {{"delta", "a few words of a reply"}, {"itemId", "msg_1"}, {"threadId", "th" + std::to_string(i % kThreads)},
                    {"turnId", "tu1"}}}}
                 .dump();
      out += '\n';
    }
    return out;
  }();
  return lines;
}

// The CPU time of the connection's reader thread ("codex-reader"), from /proc.
double reader_cpu_seconds() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "codex-reader") continue;
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return 0;
}

void add_load_average(benchmark::State& state) {
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

void BM_ParseLines(benchmark::State& state) {
  const std::string& lines = notification_lines();
  for (auto _ : state) {
    std::size_t from = 0;
    while (from < lines.size()) {
      const std::size_t end = lines.find('\n', from);
      json value = json::parse(std::string_view(lines).substr(from, end + 1 - from), nullptr, false);
      benchmark::DoNotOptimize(value);
      from = end + 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  add_load_average(state);
}
BENCHMARK(BM_ParseLines)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

void BM_ReaderRouting(benchmark::State& state) {
  rt::prepare_process();
  const std::string& lines = notification_lines();
  // A stand-in app-server process: the connection owns one, but the lines come from this pipe.
  rt::SpawnOptions options;
  options.program = "/bin/sleep";
  options.args = {"600"};
  auto child = rt::spawn_child(options);
  auto pipe = rt::make_pipe();
  if (!child || !pipe) {
    state.SkipWithError("couldn't start the stand-in app-server");
    return;
  }
  rt::UniqueFd sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  auto connection = providers::codex_start_io(
      0, providers::CodexAppServer{std::move(*child), std::move(sink), std::move(pipe->read),
                                   std::make_shared<providers::CodexStderrTail>()});
  std::vector<providers::CodexSubscription> subscriptions;
  for (int i = 0; i < kThreads; ++i) {
    subscriptions.push_back(*providers::subscribe_codex_thread(connection, "th" + std::to_string(i)));
  }
  const rt::CancelToken no_cancel;
  for (auto _ : state) {
    const double reader_before = reader_cpu_seconds();
    std::thread writer([&] { (void)pipe->write.write_all(lines); });
    // Drained as they come, the way replies read them.
    for (int i = 0; i < kLines; ++i) {
      auto notification = subscriptions[i % kThreads].next(rt::kNoDeadline, no_cancel);
      benchmark::DoNotOptimize(notification);
    }
    writer.join();
    state.SetIterationTime(reader_cpu_seconds() - reader_before);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  add_load_average(state);
  subscriptions.clear();
  providers::fail_pending_requests(*connection, providers::kCodexStopped);
}
BENCHMARK(BM_ReaderRouting)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

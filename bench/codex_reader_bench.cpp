// The Codex connection's reader routing 1,000,000 notification lines to 50 subscriptions, against
// parsing the same lines with the same JSON library on one thread, in the same run: at most 2x.
//
// Both sides are CPU time and end with the same thing in hand, each line as a JSON value that is
// then dropped. The routing counts every thread of this process (the reader, the connection's
// other threads and the subscribers draining their notifications, on the benchmark's thread)
// except the one that stands in for the app-server by writing the lines into the pipe. The two
// are measured in alternation; the figures are the medians of the rounds, beside the load.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/cpu_clock.hpp"
#include "core/providers/codex_connection.hpp"
#include "core/rt/environment.hpp"

namespace {

using namespace ramifex;
using nlohmann::json;

constexpr int kLines = 1'000'000;
constexpr int kThreads = 50;
constexpr int kRounds = 5;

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

// The anchor: every line parsed and dropped, on this thread.
double parse_cpu_seconds(const std::string& lines) {
  const double before = bench::thread_cpu_seconds();
  std::size_t from = 0;
  while (from < lines.size()) {
    const std::size_t end = lines.find('\n', from);
    json value = json::parse(std::string_view(lines).substr(from, end + 1 - from), nullptr, false);
    benchmark::DoNotOptimize(value);
    from = end + 1;
  }
  return bench::thread_cpu_seconds() - before;
}

// A connection whose app-server output is a pipe the benchmark writes, with every thread
// subscribed.
class Routing {
 public:
  Routing() {
    rt::prepare_process();
    // A stand-in app-server process: the connection owns one, but the lines come from the pipe.
    rt::SpawnOptions options;
    options.program = "/bin/sleep";
    options.args = {"600"};
    auto child = rt::spawn_child(options);
    auto pipe = rt::make_pipe();
    if (!child || !pipe) return;
    input_ = std::move(pipe->write);
    rt::UniqueFd sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    connection_ = providers::codex_start_io(
        0, providers::CodexAppServer{std::move(*child), std::move(sink), std::move(pipe->read),
                                     std::make_shared<providers::CodexStderrTail>()});
    for (int i = 0; i < kThreads; ++i) {
      subscriptions_.push_back(*providers::subscribe_codex_thread(connection_, "th" + std::to_string(i)));
    }
  }
  ~Routing() {
    subscriptions_.clear();
    if (connection_) providers::fail_pending_requests(*connection_, providers::kCodexStopped);
  }

  bool ready() const { return connection_ != nullptr; }

  // The process's CPU time from the first line written to the last notification taken, less
  // that of the writing thread. Empty when a notification went missing.
  std::optional<double> cpu_seconds(const std::string& lines) {
    const double before = bench::process_cpu_seconds();
    double writer_cpu = 0;
    std::thread writer([&] {
      const double start = bench::thread_cpu_seconds();
      (void)input_.write_all(lines);
      writer_cpu = bench::thread_cpu_seconds() - start;
    });
    // Drained as they come, the way replies read them.
    bool complete = true;
    for (int i = 0; i < kLines && complete; ++i) {
      auto notification = subscriptions_[i % kThreads].next(rt::kNoDeadline, no_cancel_);
      complete = notification.has_value();
      benchmark::DoNotOptimize(notification);
    }
    writer.join();
    if (!complete) return std::nullopt;
    return bench::process_cpu_seconds() - before - writer_cpu;
  }

 private:
  rt::UniqueFd input_;
  std::shared_ptr<providers::CodexConnection> connection_;
  std::vector<providers::CodexSubscription> subscriptions_;
  const rt::CancelToken no_cancel_;
};

void BM_ReaderRoutingAgainstParse(benchmark::State& state) {
  const std::string& lines = notification_lines();
  Routing routing;
  if (!routing.ready()) {
    state.SkipWithError("couldn't start the stand-in app-server");
    return;
  }
  std::vector<double> parse, route, ratio;
  for (auto _ : state) {
    parse.push_back(parse_cpu_seconds(lines));
    const std::optional<double> routed = routing.cpu_seconds(lines);
    if (!routed) {
      state.SkipWithError("a notification went missing");
      return;
    }
    route.push_back(*routed);
    ratio.push_back(route.back() / parse.back());
  }
  state.counters["parse_ms"] = bench::median(parse) * 1e3;
  state.counters["route_ms"] = bench::median(route) * 1e3;
  state.counters["ratio"] = bench::median(ratio);
  state.counters["load1"] = bench::load_average();
}
BENCHMARK(BM_ReaderRoutingAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

}  // namespace

// The Claude Code provider against the fake `claude`:
// - relay: 100,000 "text_delta" lines from the child into the reply channel and out of it,
//   against reading and parsing the same lines from the same child's pipe with the same JSON
//   library. Both start the child and end at the result line; both are the CPU time of this
//   process (every thread of it, the child's own time not counted), measured in alternation,
//   the figures the medians of the rounds beside the load. The provider should add at most 1.5x;
// - the first delta of a follow-up written to a kept child, against that of a fresh child.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/cpu_clock.hpp"
#include "core/providers/claude_code.hpp"
#include "core/providers/claude_code_child.hpp"
#include "core/rt/child_process.hpp"
#include "tests/support/claude_code_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ramifex;
using Clock = std::chrono::steady_clock;
using engine::StreamEvent;

constexpr int kLines = 100'000;
constexpr std::string_view kFlood = "flood";

// A temporary folder with the fake's scenario: "flood" gets the lines, anything else an echo.
class Bench {
 public:
  Bench() {
    std::signal(SIGPIPE, SIG_IGN);
    const nlohmann::json flood = {
        {"match", kFlood},
        {"steps", {{{"repeat", kLines}, {"line", ramifex::testing::text_delta_line("x").dump()}},
                   R"({"type":"result","usage":{"input_tokens":1,"output_tokens":1}})"}}};
    ramifex::testing::write_file(dir_ / "scenario.json", nlohmann::json({{"reply", {{"scripts", {flood}}}}}).dump());
    environment_.set("RAMIFEX_FAKE_SCENARIO", (dir_ / "scenario.json").string());
  }

  providers::ClaudeCodeSetup setup() const {
    return providers::ClaudeCodeSetup{kFake, dir_ / "cli-scratch", providers::CliContext{environment_, std::nullopt}, {}};
  }

  // The fake started as the provider starts it, with the flood message written.
  rt::Child start_flood() const {
    rt::SpawnOptions options;
    options.program = kFake;
    options.args = providers::claude_code_args("Be brief.", "sonnet");
    options.environment = environment_;
    options.stdin_mode = rt::Stdio::Pipe;
    options.stdout_mode = rt::Stdio::Pipe;
    auto child = rt::spawn_child(options);
    if (!child) std::abort();
    (void)child->take_stdin().write_all(providers::claude_input_line(kFlood));
    return std::move(*child);
  }

 private:
  const std::filesystem::path kFake = RAMIFEX_PEERS_DIR "/fake_claude";
  ramifex::testing::TempDir dir_;
  rt::Environment environment_ = rt::process_environment();
};

struct ReplyTimes {
  Clock::time_point started;
  Clock::time_point first_delta;
  Clock::time_point finished;
  int deltas = 0;
  bool done = false;
};

// Runs one reply on a thread of its own and reads its channel to the end.
ReplyTimes run_reply(engine::Provider& provider, engine::TurnRequest request) {
  auto channel = engine::make_reply_channel();
  ReplyTimes times;
  times.started = Clock::now();
  std::thread body([body = provider.start_reply(std::move(request), std::move(channel.sender), {})]() mutable {
    body();
  });
  while (auto event = channel.receiver.recv()) {
    if (std::holds_alternative<StreamEvent::Delta>(event->value) && times.deltas++ == 0) times.first_delta = Clock::now();
    if (std::holds_alternative<StreamEvent::Done>(event->value)) times.done = true;
  }
  times.finished = Clock::now();
  body.join();
  return times;
}

engine::TurnRequest request(std::string key, std::vector<model::Turn> turns, bool one_off) {
  return engine::TurnRequest{std::move(key), "sonnet", "Be brief.", std::move(turns), one_off};
}

// Relayed through the provider; false when the reply went wrong.
bool relay(engine::Provider& provider) {
  const ReplyTimes times = run_reply(provider, request("relay", {ramifex::testing::user_turn(std::string(kFlood))}, true));
  return times.done && times.deltas == kLines;
}

// Read and parsed straight from the child's pipe; false when the lines went wrong.
bool pipe_parse(const Bench& fake) {
  rt::Child child = fake.start_flood();
  rt::UniqueFd out = child.take_stdout();
  std::string buffer;
  std::array<char, 65536> chunk;
  int lines = 0;
  bool finished = false;
  while (!finished) {
    auto count = out.read_some(chunk);
    if (!count || *count == 0) break;
    buffer.append(chunk.data(), *count);
    std::size_t start = 0;
    for (std::size_t end; !finished && (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
      const nlohmann::json line = nlohmann::json::parse(std::string_view(buffer).substr(start, end - start), nullptr, false);
      finished = line.value("type", "") == "result";
      ++lines;
    }
    buffer.erase(0, start);
  }
  return lines == kLines + 1;
}

void BM_RelayAgainstPipeParse(benchmark::State& state) {
  Bench fake;
  providers::ClaudeCodeProvider provider(fake.setup());
  std::vector<double> relayed, parsed, ratio;
  for (auto _ : state) {
    double before = bench::process_cpu_seconds();
    if (!relay(provider)) return state.SkipWithError("the reply went wrong");
    relayed.push_back(bench::process_cpu_seconds() - before);
    before = bench::process_cpu_seconds();
    if (!pipe_parse(fake)) return state.SkipWithError("the lines went wrong");
    parsed.push_back(bench::process_cpu_seconds() - before);
    ratio.push_back(relayed.back() / parsed.back());
  }
  state.counters["relay_ms"] = bench::median(relayed) * 1e3;
  state.counters["parse_ms"] = bench::median(parsed) * 1e3;
  state.counters["ratio"] = bench::median(ratio);
  state.counters["load1"] = bench::load_average();
}
BENCHMARK(BM_RelayAgainstPipeParse)->Unit(benchmark::kMillisecond)->Iterations(9);

// A follow-up in one conversation: its text goes to the child kept from the message before.
void BM_FirstDeltaContinued(benchmark::State& state) {
  Bench bench;
  providers::ClaudeCodeProvider provider(bench.setup());
  std::vector<model::Turn> turns;
  int message = 0;
  for (auto _ : state) {
    const std::string text = "message " + std::to_string(message++);
    turns.push_back(ramifex::testing::user_turn(text));
    const ReplyTimes times = run_reply(provider, request("kept", turns, false));
    turns.push_back(ramifex::testing::assistant_turn(text));  // the fake echoes
    if (!times.done) state.SkipWithError("the reply went wrong");
    state.SetIterationTime(std::chrono::duration<double>(times.first_delta - times.started).count());
  }
}
BENCHMARK(BM_FirstDeltaContinued)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstDeltaFresh(benchmark::State& state) {
  Bench bench;
  providers::ClaudeCodeProvider provider(bench.setup());
  for (auto _ : state) {
    const ReplyTimes times = run_reply(provider, request("fresh", {ramifex::testing::user_turn("hello")}, true));
    if (!times.done) state.SkipWithError("the reply went wrong");
    state.SetIterationTime(std::chrono::duration<double>(times.first_delta - times.started).count());
  }
}
BENCHMARK(BM_FirstDeltaFresh)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

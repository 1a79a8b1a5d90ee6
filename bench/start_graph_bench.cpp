// One frame of the start screen's graph in the real window (both layers' steps and drawing on
// the start screen's own canvases, rasterised within the frame), against the bare loop over
// the same node pairs in the same page and run.
// Drives the application through WebKitWebDriver: run it as the end-to-end tests run, e.g.
//   xvfb-run -a dbus-run-session -- tests/support/with_keyring build/bench/start_graph_bench
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/cpu_clock.hpp"
#include "bench/key_store_answers.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/webdriver.hpp"

namespace {

using ramifex::testing::TempDir;
using ramifex::testing::WebDriverService;
using ramifex::testing::WebDriverSession;

constexpr int kFramesPerRun = 100;

constexpr const char* kMeasure = R"js(
const done = arguments[arguments.length - 1];
const frames = arguments[0];
const measure = () => {
  try { done(window.__ramifexTest.benchStartGraphFrame(frames)); } catch (error) { done({ error: String(error) }); }
};
const wait = () => window.__ramifexTest && document.querySelector("[data-start-graph]") ? measure() : setTimeout(wait, 20);
wait();
)js";

using ramifex::bench::load_average;

void StartGraphFrame(benchmark::State& state) {
  ramifex::bench::require_key_store();
  TempDir home;
  const std::vector<std::string> environment{
      "HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
      "XDG_CACHE_HOME=" + (home.path() / "cache").string(), "XDG_CONFIG_HOME=" + (home.path() / "config").string()};
  auto service = WebDriverService::start(WEBKIT_WEBDRIVER, environment);
  if (!service) return state.SkipWithError(service.error().c_str());
  auto session = WebDriverSession::create(
      (*service)->url(), WebDriverSession::browser_capabilities("ramifex", RAMIFEX_EXE, {"--automation"}));
  if (!session) return state.SkipWithError(session.error().c_str());

  double frame_ms = 0, script_ms = 0, steps_ms = 0, pair_ms = 0, nodes = 0;
  int runs = 0;
  for (auto _ : state) {
    auto result = (*session)->execute_async(kMeasure, nlohmann::json::array({kFramesPerRun}));
    if (!result) return state.SkipWithError(result.error().c_str());
    if (!result->is_object() || result->contains("error")) return state.SkipWithError(result->dump().c_str());
    const double frame = (*result)["frameMs"].get<double>();
    frame_ms += frame;
    script_ms += (*result)["scriptMs"].get<double>();
    steps_ms += (*result)["stepsMs"].get<double>();
    pair_ms += (*result)["pairLoopMs"].get<double>();
    nodes = (*result)["nodes"].get<double>();
    ++runs;
    state.SetIterationTime(frame / 1000.0);
  }
  state.counters["frame_ms"] = frame_ms / runs;
  state.counters["script_ms"] = script_ms / runs;
  state.counters["steps_ms"] = steps_ms / runs;
  state.counters["pair_loop_ms"] = pair_ms / runs;
  state.counters["ratio"] = frame_ms / pair_ms;
  state.counters["steps_ratio"] = steps_ms / pair_ms;
  state.counters["nodes"] = nodes;
  state.counters["load_avg"] = load_average();
}
BENCHMARK(StartGraphFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

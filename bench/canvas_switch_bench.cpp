// The large markdown canvas (40 threads of 6 turns, 1 MB) opened from a small canvas, again
// and again, in the real window at 1024x640: how many of those opens end the page's web
// process. Each round opens the small canvas, then the large one, each until every block is
// rendered and two frames are drawn. A crash shows in two ways, both counted: the shell's line
// that the page's process crashed, in the application's output, and a web process of the
// application that is gone after an open. The shell loads the page again by itself; the loop
// goes on in a new WebDriver session once the page is back. Beside them: the large open's time
// inside the page, and the load average over the run. Needs a display, a session bus and a key
// store:
//   xvfb-run -a dbus-run-session -- tests/support/with_keyring build/bench/canvas_switch_bench
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/cpu_clock.hpp"
#include "bench/key_store_answers.hpp"
#include "bench/large_canvas.hpp"
#include "bench/markdown_canvas.hpp"
#include "bench/process_tree.hpp"
#include "tests/e2e/e2e_session.hpp"

namespace {

using nlohmann::json;
using ramifex::testing::AppDriver;

constexpr int kWidth = 1024;
constexpr int kHeight = 640;
constexpr std::string_view kCrashLine = "the page's process crashed; it is loaded again";
constexpr std::string_view kHangLine = "the page stopped responding; it is loaded again";

// Opens the canvas at `path` as the start screen does. window.__switchOpen holds the outcome
// once the canvas named `name` shows its `blocks` blocks, all rendered, and two frames have
// been drawn with them (a crash in painting comes then).
constexpr const char* kOpen = R"js(
const [path, name, blocks] = arguments;
window.__switchOpen = null;
const { bridge, store } = window.__ramifexTest;
const start = performance.now();
const rendered = document.getElementsByClassName("block");
const pending = document.getElementsByClassName("markdown-pending");
const shown = () => document.querySelector(".canvas-title-text")?.textContent === name &&
  rendered.length === blocks && pending.length === 0;
const check = () => {
  if (!shown()) return setTimeout(check, 20);
  const ms = performance.now() - start;
  requestAnimationFrame(() => requestAnimationFrame(() => { window.__switchOpen = { ms }; }));
};
bridge.invoke("canvas_open", { path }).then((view) => {
  store.getState().openCanvas(view);
  check();
}, (error) => { window.__switchOpen = { error: String(error) }; });
return true;
)js";

struct Canvas {
  std::string path;
  std::string name;
  std::size_t blocks;
};

// What an open came to: its time inside the page, or the page gone or loaded again under it.
struct Outcome {
  bool page_lost = false;
  double ms = 0;
  std::string error = {};
};

Outcome open(AppDriver& app, const Canvas& canvas) {
  const auto started = app.session().execute(kOpen, json::array({canvas.path, canvas.name, canvas.blocks}));
  if (!started) return {.page_lost = true};
  constexpr const char* kPoll =
      "return { result: window.__switchOpen ?? null, open: window.__switchOpen !== undefined };";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto poll = app.session().execute(kPoll);
    // A session ended with its web process, or a page loaded afresh that never started the open.
    if (!poll || !poll->is_object() || !(*poll)["open"].get<bool>()) return {.page_lost = true};
    const json& result = (*poll)["result"];
    if (result.contains("error")) return {.error = result["error"].get<std::string>()};
    if (result.contains("ms")) return {.ms = result["ms"].get<double>()};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {.error = canvas.name + " was not rendered within 3 minutes"};
}

// After a lost page: a session again (the driver ends its session with the web process), once
// the page the shell loaded afresh shows a canvas.
bool page_back(AppDriver& app) {
  if (!app.session().execute("return 0;")) app.reconnect();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto back =
        app.session().execute("return !!window.__ramifexTest && !!document.querySelector('.canvas-title-text');");
    if (back && *back == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// How many of `before`, the web processes of this program's tree, have gone since.
int gone(const std::vector<pid_t>& before) {
  return static_cast<int>(std::count_if(before.begin(), before.end(), [](pid_t pid) {
    return ramifex::bench::process_name(pid) != ramifex::shell::kWebProcessName;
  }));
}

int lines_holding(const std::string& text, std::string_view line) {
  int count = 0;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
  return count;
}

void BM_LargeCanvasFromSmall(benchmark::State& state) {
  ramifex::bench::require_key_store();
  const ramifex::model::Canvas small = ramifex::bench::make_canvas(2, 2);
  const ramifex::bench::MarkdownCanvas large = ramifex::bench::make_markdown_canvas(40, 6, 4200);
  std::size_t small_blocks = 0;
  for (const auto& [id, thread] : small.threads) {
    for (const auto& message : thread.messages) small_blocks += message.blocks.size();
  }
  const Canvas from{small.path.string(), small.manifest.name, small_blocks};
  const Canvas to{large.canvas.path.string(), large.canvas.manifest.name, large.blocks};

  AppDriver app({}, RAMIFEX_EXE, ramifex::testing::AppStart::ByTest);
  app.launch();
  if (auto sized = app.session().set_window_size(kWidth, kHeight); !sized) {
    return state.SkipWithError(sized.error().c_str());
  }

  int opens = 0, lost = 0, exits = 0;
  std::vector<double> times;
  double load_low = ramifex::bench::load_average(), load_high = load_low;
  for (auto _ : state) {
    for (const Canvas* canvas : {&from, &to}) {
      const std::vector<pid_t> before = ramifex::bench::web_processes(::getpid());
      const Outcome outcome = open(app, *canvas);
      if (!outcome.error.empty()) return state.SkipWithError(outcome.error.c_str());
      if (canvas == &to) ++opens;
      if (canvas == &to && !outcome.page_lost) times.push_back(outcome.ms);
      if (outcome.page_lost) {
        ++lost;
        if (!page_back(app)) return state.SkipWithError("the page did not come back after it was lost");
      }
      exits += gone(before);
    }
    const double load = ramifex::bench::load_average();
    load_low = std::min(load_low, load);
    load_high = std::max(load_high, load);
  }
  const std::string output = ramifex::testing::read_file(app.output());
  state.counters["opens"] = opens;
  state.counters["crash_reloads"] = lines_holding(output, kCrashLine);
  state.counters["hang_reloads"] = lines_holding(output, kHangLine);
  state.counters["web_process_exits"] = exits;
  state.counters["pages_lost"] = lost;
  state.counters["open_median_ms"] = ramifex::bench::median(times);
  state.counters["open_max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
  state.counters["load_low"] = load_low;
  state.counters["load_high"] = load_high;
}
BENCHMARK(BM_LargeCanvasFromSmall)->Iterations(50)->Unit(benchmark::kSecond);

}  // namespace

// The connector pass in the real window: 100 windows joined by branch and merge connectors, one
// of them streaming a delta a round. Inside the page, the pass (the layer's measuring and the
// text it compares) against the bare loop that measures the same elements, same page and run
// (target at most 3x); the passes the layer ran while the thread streamed; and the passes over
// a quiet second afterwards (target: none). Wall time inside the page. Needs a display and a
// session bus:
//   xvfb-run -a dbus-run-session -- tests/support/with_keyring build/bench/connector_bench
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/cpu_clock.hpp"
#include "bench/key_store_answers.hpp"
#include "tests/e2e/e2e_session.hpp"

namespace {

using nlohmann::json;

constexpr int kWindows = 100;
constexpr int kRounds = 20;
constexpr const char* kStreamingThread = "t1";

// A made-up canvas of `count` windows in rows of ten, two messages of two blocks each: thread i
// branches from a block of thread (i - 1) / 3, every tenth thread holds a merge from the thread
// before it, and the streaming thread is busy. The answer lands in window.__connectorOpen once
// the connectors are drawn.
constexpr const char* kOpen = R"js(
const [count, streaming] = arguments;
const done = (result) => { window.__connectorOpen = result; };
window.__connectorOpen = null;
const { store, camera } = window.__ramifexTest;
const threads = {}, ui = {}, order = [];
const block = (i, m, b) => `b${i}_${m}_${b}`;
for (let i = 0; i < count; i++) {
  const id = "t" + i;
  order.push(id);
  const messages = [0, 1].map((m) => ({
    id: `m${i}_${m}`, role: m % 2 ? "assistant" : "user", createdAt: "2026-01-01T00:00:0" + m + "Z",
    blocks: [0, 1].map((b) => ({ id: block(i, m, b), md: `Paragraph ${b} of message ${m} in thread ${i} weighs the options.`, depth: 0 })),
  }));
  const from = Math.floor((i - 1) / 3);
  const merges = i > 0 && i % 10 === 0 ? [{
    id: "g" + i, source: { threadId: "t" + (i - 1), blockId: block(i - 1, 1, 1) }, sourceName: "Thread " + (i - 1),
    afterMessage: messages[1].id, slice: [{ role: "assistant", text: "Merged." }], createdAt: "2026-01-02T00:00:00Z",
  }] : [];
  threads[id] = { id, name: "Thread " + i, description: "", model: "debug:echo",
                  parent: i > 0 ? { threadId: "t" + from, blockId: block(from, i % 2, (i >> 1) % 2) } : null,
                  createdAt: "2026-01-01T00:00:00Z", messages,
                  notes: { comments: [], marks: [], merges, deliveries: {}, inherited: [] }, usage: null, namedByUser: false };
  ui[id] = { color: "#999999", collapsed: false, x: (i % 10) * 500, y: Math.floor(i / 10) * 600, w: 420, h: 520 };
}
// Five windows a commit, as a loaded machine would otherwise hold the page past its watchdog.
const view = (shown) => {
  const ids = order.slice(0, shown);
  return { name: "Bench", data: { manifest: { format: 2, name: "Bench", threadOrder: ids, ui: Object.fromEntries(ids.map((id) => [id, ui[id]])) },
                                  threads: Object.fromEntries(ids.map((id) => [id, threads[id]])), shelf: [], attachments: [] },
           busy: [streaming], revision: shown, imports: [], missing: [], contextChars: {} };
};
const drawn = () => document.querySelectorAll("svg.connectors [data-edge]").length;
// A step that throws answers with its error at once, rather than leaving the driver to wait.
const step = (run) => setTimeout(() => { try { run(); } catch (error) { done({ error: String(error) }); } }, 0);
const grow = (shown) => {
  if (shown > count) return wait(400);
  store.getState().setView(view(shown));
  setTimeout(() => step(() => grow(shown + 5)), 500);
};
const wait = (tries) => drawn() >= count - 1 ? done({ connectors: drawn() })
  : tries > 0 ? setTimeout(() => wait(tries - 1), 50) : done({ error: `${drawn()} connectors drawn` });
step(() => {
  store.getState().openCanvas(view(5));
  camera.getState().setCamera({ x: 0, y: 0, zoom: 1 });
  grow(10);
});
)js";

// The result lands in window.__connectorBench: the rounds wait for frames, which a loaded
// machine can stretch past a script's time limit.
constexpr const char* kMeasure = R"js(
const [streaming, rounds] = arguments;
window.__connectorBench = null;
window.__ramifexTest.benchConnectorPass(streaming, rounds).then(
  (result) => { window.__connectorBench = result; }, (error) => { window.__connectorBench = { error: String(error) }; });
)js";

using ramifex::bench::load_average;

void BM_ConnectorPass(benchmark::State& state) {
  ramifex::bench::require_key_store();
  ramifex::testing::AppDriver app;
  app.launch();
  app.run(kOpen, json::array({kWindows, kStreamingThread}));
  const json opened = app.wait_for("return window.__connectorOpen;", json::array(), std::chrono::minutes(5));
  if (!opened.is_object() || opened.contains("error")) return state.SkipWithError(opened.dump().c_str());
  for (auto _ : state) {
    app.run(kMeasure, json::array({kStreamingThread, kRounds}));
    const json result = app.wait_for("return window.__connectorBench;", json::array(), std::chrono::minutes(10));
    if (!result.is_object() || result.contains("error")) return state.SkipWithError(result.dump().c_str());
    const double pass = result["passMs"].get<double>();
    const double bare = result["bareLoopMs"].get<double>();
    state.counters["connectors"] = result["connectors"].get<double>();
    state.counters["elements"] = result["elements"].get<double>();
    state.counters["pass_ms"] = pass;
    state.counters["bare_loop_ms"] = bare;
    state.counters["ratio"] = pass / bare;
    state.counters["passes_per_delta"] = result["passesWhileStreaming"].get<double>() / result["deltas"].get<double>();
    state.counters["quiet_second_passes"] = result["quietPasses"].get<double>();
    state.counters["load_avg"] = load_average();
  }
}
BENCHMARK(BM_ConnectorPass)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

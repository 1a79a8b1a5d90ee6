// The canvas in the real window: the cost per pointer move of dragging one window with 100
// windows on the canvas against 1 window (target at most 2x: only the dragged window
// renders), and the cost per camera step of a pan with 100 windows against an empty canvas
// (target at most 1.5x: the camera reaches the stage without rendering). Wall time inside
// the page. A drag step includes one yield to the page's task queue (where React renders) and
// a forced layout; the yield costs the same on both sides, so the drag ratio leans towards 1
// as far as that constant share goes. A pan step is synchronous. Needs a display and a
// session bus:
//   xvfb-run -a dbus-run-session -- tests/support/with_keyring build/bench/canvas_window_bench
#include <cstdlib>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/cpu_clock.hpp"
#include "tests/e2e/e2e_session.hpp"

namespace {

using nlohmann::json;

// Opens a made-up canvas of `count` framed windows in the page, then times `steps` pointer
// moves of a drag of the first window and `steps` camera steps of a pan.
constexpr const char* kMeasure = R"js(
const [count, steps] = arguments;
const done = arguments[arguments.length - 1];
const { store, camera } = window.__ramifexTest;
const nextTask = () => new Promise((resolve) => { const c = new MessageChannel(); c.port1.onmessage = () => resolve(); c.port2.postMessage(0); });
const threads = {}, ui = {}, order = [];
for (let i = 0; i < count; i++) {
  const id = "t" + i;
  order.push(id);
  threads[id] = { id, name: "Thread " + i, description: "", model: "debug:echo", parent: null, createdAt: "2026-01-01T00:00:00Z",
                  messages: [], notes: { comments: [], marks: [], merges: [], deliveries: {}, inherited: [] }, usage: null, namedByUser: false };
  ui[id] = { color: "#999999", collapsed: false, x: (i % 10) * 500, y: Math.floor(i / 10) * 600, w: 420, h: 520 };
}
(async () => {
  try {
  store.getState().openCanvas({ name: "Bench", data: { manifest: { format: 2, name: "Bench", threadOrder: order, ui }, threads, shelf: [], attachments: [] },
                                busy: [], revision: 1, imports: [], missing: [], contextChars: {} });
  await nextTask(); await nextTask();
  camera.getState().setCamera({ x: 0, y: 0, zoom: 1 });
  await nextTask();
  const stage = document.querySelector("[data-canvas-stage]");
  const result = { drag: null, pan: null };
  if (count > 0) {
    const grip = document.querySelector('[data-window="t0"] [aria-label="Move window"]');
    const box = grip.getBoundingClientRect();
    const x = box.left + 4, y = box.top + 4;
    grip.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, cancelable: true, button: 0, pointerId: 1, clientX: x, clientY: y }));
    await nextTask();
    if (!document.documentElement.hasAttribute("data-canvas-gesture")) { done({ error: "the drag did not start" }); return; }
    const start = performance.now();
    for (let k = 1; k <= steps; k++) {
      window.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 1, clientX: x + (k % 40), clientY: y }));
      await nextTask();
      stage.offsetWidth;
    }
    result.drag = (performance.now() - start) / steps;
    // Back where it started: nothing is saved.
    window.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerId: 1, clientX: x, clientY: y }));
  }
  // A pan renders nothing, so its steps need no yield: each is the store change, the stage's
  // style write and the layout it forces.
  const panSteps = steps * 20;
  const start = performance.now();
  for (let k = 1; k <= panSteps; k++) {
    camera.getState().setCamera({ x: -k, y: -k / 2, zoom: 1 });
    stage.offsetWidth;
  }
  result.pan = (performance.now() - start) / panSteps;
  done(result);
  } catch (error) { done({ error: String(error) }); }
})();
)js";

using ramifex::bench::load_average;

void BM_CanvasWindows(benchmark::State& state) {
  ramifex::testing::AppDriver app;
  app.launch();
  constexpr int kSteps = 60;
  for (auto _ : state) {
    json many = app.run_async(kMeasure, json::array({100, kSteps}));
    json one = app.run_async(kMeasure, json::array({1, kSteps}));
    json empty = app.run_async(kMeasure, json::array({0, kSteps}));
    for (const json* answer : {&many, &one, &empty}) {
      if (!answer->is_object() || answer->contains("error")) {
        state.SkipWithError(answer->dump().c_str());
        return;
      }
    }
    state.counters["drag_ms_per_move_100"] = many["drag"].get<double>();
    state.counters["drag_ms_per_move_1"] = one["drag"].get<double>();
    state.counters["drag_ratio"] = many["drag"].get<double>() / one["drag"].get<double>();
    state.counters["pan_ms_per_step_100"] = many["pan"].get<double>();
    state.counters["pan_ms_per_step_0"] = empty["pan"].get<double>();
    state.counters["pan_ratio"] = many["pan"].get<double>() / empty["pan"].get<double>();
    state.counters["load_average"] = load_average();
  }
}
BENCHMARK(BM_CanvasWindows)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

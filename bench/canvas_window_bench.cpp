// The canvas in the real window: the cost per pointer move of dragging one window with 100
// windows on the canvas against 1 window (target at most 2x: only the dragged window
// renders), and the cost per frame of a 2 s pan with 100 windows against an empty canvas
// (target at most 1.5x: the camera reaches the stage without rendering).
//
// Drag: wall time inside the page. A step includes one yield to the page's task queue (where
// React renders) and a forced layout; the yield costs the same on both sides, so the drag
// ratio leans towards 1 as far as that constant share goes.
//
// Pan, two figures. A camera step: the store change, the stage's style write and the style
// and layout it forces, synchronous, wall time inside the page. That leaves out the rest of a
// frame: the compositing update and the painting, which a pan that repaints every window
// under the viewport spends most of its time on. So also a frame: a pan driven by animation
// frames for 2 s, after as long a pan to warm up, with the CPU time the web process's main
// thread spends per frame (scripts, style, layout, compositing update, recording the paint)
// and that of its other threads (rasterising and compositing: under Xvfb, a software GL that
// costs per changed frame whatever the page does, and nothing when nothing on the screen
// moves, as on an empty canvas), and the frames per second. The target is the main thread's
// ratio (frame_main_ratio): the page's own work. Needs a display and a session bus:
//   xvfb-run -a dbus-run-session -- tests/support/with_keyring build/bench/canvas_window_bench
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/cpu_clock.hpp"
#include "bench/key_store_answers.hpp"
#include "bench/process_tree.hpp"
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
  camera.getState().setCamera({ x: 0, y: 0, zoom: 1 });
  done(result);
  } catch (error) { done({ error: String(error) }); }
})();
)js";

// Starts a pan of the camera in animation frames for `seconds`, back and forth over 400 px (so
// that the windows stay in view), and returns at once; the page keeps the frames' count and
// time in `__benchPan` when the pan ends.
constexpr const char* kStartFramePan = R"js(
const [seconds] = arguments;
const { camera } = window.__ramifexTest;
window.__benchPan = null;
const start = performance.now();
let frames = 0;
const step = () => {
  frames++;
  const t = performance.now() - start;
  const phase = (t * 0.4) % 800, d = phase < 400 ? phase : 800 - phase;
  camera.getState().setCamera({ x: -d, y: -d * 0.4, zoom: 1 });
  if (t < seconds * 1000) requestAnimationFrame(step); else window.__benchPan = { frames, seconds: t / 1000 };
};
requestAnimationFrame(step);
return true;
)js";

using ramifex::bench::load_average;

// CPU time of this benchmark's web processes, in ms: their main threads and their others.
struct WebCpu {
  double main = 0;
  double others = 0;
};

WebCpu web_cpu() {
  WebCpu cpu;
  for (pid_t pid : ramifex::bench::web_processes(::getpid())) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator(tasks, gone)) {
      const pid_t thread = std::atoi(task.path().filename().c_str());
      const double ms = double(ramifex::rt::thread_cpu_ns(pid, thread).value_or(0)) / 1e6;
      (thread == pid ? cpu.main : cpu.others) += ms;
    }
  }
  return cpu;
}

struct FrameCost {
  double fps = 0;
  double main_ms = 0;    // per frame
  double others_ms = 0;  // per frame
};

// One pan; its result once the page has it. No driver call is open while it runs: a script
// the driver waits on costs the page's main thread in proportion to its DOM the whole time (at
// rest, with 100 windows 4.4 ms of every 16.7 against 1.3 on an empty canvas), which would be
// counted as the pan's own.
json pan_for(ramifex::testing::AppDriver& app, double seconds) {
  app.run(kStartFramePan, json::array({seconds}));
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  json pan;
  while ((pan = app.run("return window.__benchPan;")).is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return pan;
}

// A 2 s pan to warm up (the first one after opening pays for the first rasterising), then
// the measured one.
std::optional<FrameCost> frame_pan(ramifex::testing::AppDriver& app) {
  constexpr double kSeconds = 2;
  pan_for(app, kSeconds);
  const WebCpu before = web_cpu();
  const json pan = pan_for(app, kSeconds);
  const WebCpu after = web_cpu();
  if (!pan.is_object() || !pan.contains("frames") || pan["frames"].get<double>() < 1) return std::nullopt;
  const double frames = pan["frames"].get<double>();
  return FrameCost{frames / pan["seconds"].get<double>(), (after.main - before.main) / frames,
                   (after.others - before.others) / frames};
}

void BM_CanvasWindows(benchmark::State& state) {
  ramifex::bench::require_key_store();
  ramifex::testing::AppDriver app;
  app.launch();
  constexpr int kSteps = 60;
  for (auto _ : state) {
    json many = app.run_async(kMeasure, json::array({100, kSteps}));
    const std::optional<FrameCost> many_frames = frame_pan(app);
    json one = app.run_async(kMeasure, json::array({1, kSteps}));
    json empty = app.run_async(kMeasure, json::array({0, kSteps}));
    const std::optional<FrameCost> empty_frames = frame_pan(app);
    for (const json* answer : {&many, &one, &empty}) {
      if (!answer->is_object() || answer->contains("error")) {
        state.SkipWithError(answer->dump().c_str());
        return;
      }
    }
    if (!many_frames || !empty_frames) return state.SkipWithError("a pan in animation frames did not finish");
    state.counters["drag_ms_per_move_100"] = many["drag"].get<double>();
    state.counters["drag_ms_per_move_1"] = one["drag"].get<double>();
    state.counters["drag_ratio"] = many["drag"].get<double>() / one["drag"].get<double>();
    state.counters["pan_ms_per_step_100"] = many["pan"].get<double>();
    state.counters["pan_ms_per_step_0"] = empty["pan"].get<double>();
    state.counters["pan_ratio"] = many["pan"].get<double>() / empty["pan"].get<double>();
    state.counters["frame_main_ms_100"] = many_frames->main_ms;
    state.counters["frame_main_ms_0"] = empty_frames->main_ms;
    state.counters["frame_main_ratio"] = many_frames->main_ms / empty_frames->main_ms;
    state.counters["frame_others_ms_100"] = many_frames->others_ms;
    state.counters["frame_others_ms_0"] = empty_frames->others_ms;
    state.counters["fps_100"] = many_frames->fps;
    state.counters["fps_0"] = empty_frames->fps;
    state.counters["load_average"] = load_average();
  }
}
BENCHMARK(BM_CanvasWindows)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

// A large canvas of markdown opened in the real window: 40 threads of 6 turns with replies of
// about 4 KB (1.1 MB of markdown, some 6,000 blocks), from the open request to every block
// rendered, against its anchor in the same web view and run: the same markdown made into HTML
// ahead of time, laid out as the same grid of 420x520 scrolling boxes, inserted and laid out
// (target at most 2x). Beside it: when the first window showed (target within 1 s), the longest
// main-thread task while the canvas opened (the widest gap of a message-channel loop that keeps
// posting to itself; target at most 50 ms), and the resident memory of the web processes with
// the canvas open against the same with the anchor in the page (target at most 1.5x). Wall time
// inside the page. Needs a display and a session bus:
//   xvfb-run -a dbus-run-session -- tests/support/with_keyring build/bench/markdown_canvas_bench
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/cpu_clock.hpp"
#include "bench/key_store_answers.hpp"
#include "bench/markdown_canvas.hpp"
#include "bench/process_tree.hpp"
#include "tests/e2e/e2e_session.hpp"

namespace {

using nlohmann::json;

constexpr int kThreads = 40;
constexpr int kTurns = 6;
constexpr std::size_t kReplyBytes = 4200;

// The anchor: the threads' HTML in boxes laid out as the canvas lays out its windows.
std::string anchor_html(const ramifex::model::Canvas& canvas) {
  std::string html;
  int n = 0;
  for (const std::string& id : canvas.manifest.thread_order) {
    html += "<div class=\"anchor-window\" style=\"position:absolute;left:" + std::to_string((n % 10) * 440) +
            "px;top:" + std::to_string((n / 10) * 540) + "px;width:420px;height:520px;overflow:auto\">";
    for (const auto& message : canvas.threads.at(id).messages) {
      html += "<div class=\"message\">";
      for (const auto& block : message.blocks) html += "<div class=\"markdown\">" + ramifex::bench::static_html(block.md) + "</div>";
      html += "</div>";
    }
    html += "</div>";
    ++n;
  }
  return html;
}

constexpr const char* kInsertAnchor = R"js(
const [html] = arguments;
const host = document.createElement("div");
host.id = "bench-anchor";
host.style.cssText = "position:fixed;left:0;top:0;width:100vw;height:100vh;overflow:hidden;z-index:10";
const start = performance.now();
host.innerHTML = html;
document.body.appendChild(host);
void host.offsetHeight;
return { anchor: performance.now() - start, blocks: host.querySelectorAll(".markdown").length };
)js";

// The anchor goes, and the page lays itself out without it, before the open starts: taking a
// megabyte of document apart is work of its own, which would otherwise land in the open's time.
constexpr const char* kRemoveAnchor = R"js(
document.getElementById('bench-anchor').remove();
void document.body.offsetHeight;
return true;
)js";

// Opens the canvas as the start screen does and measures until every block is rendered (as
// many blocks as the canvas holds); the result lands in window.__canvasBench, with the time the
// open command's answer took apart.
constexpr const char* kOpen = R"js(
const [path, blocks] = arguments;
window.__canvasBench = null;
const { bridge, store } = window.__ramifexTest;
const start = performance.now();
let running = true, longest = 0, firstWindow = null, reply = null;
const channel = new MessageChannel();
let last = performance.now();
channel.port1.onmessage = () => {
  const now = performance.now();
  longest = Math.max(longest, now - last);
  last = now;
  if (running) channel.port2.postMessage(0);
};
channel.port2.postMessage(0);
const rendered = document.getElementsByClassName("block");
// Markdown still waiting for its turn, in a page that renders it in turns.
const pending = document.getElementsByClassName("markdown-pending");
const check = () => {
  const now = performance.now();
  if (firstWindow === null && rendered.length > 0) firstWindow = now - start;
  if (rendered.length >= blocks && pending.length === 0) {
    running = false;
    window.__canvasBench = { all: now - start, firstWindow, longest, reply, blocks: rendered.length };
    return;
  }
  if (now - start > 120000) {
    running = false;
    window.__canvasBench = { error: `only ${rendered.length} of ${blocks} blocks after 120 s` };
    return;
  }
  setTimeout(check, 20);
};
bridge.invoke("canvas_open", { path }).then((view) => {
  reply = performance.now() - start;
  store.getState().openCanvas(view);
  check();
}, (error) => { running = false; window.__canvasBench = { error: String(error) }; });
return true;
)js";

json wait_for_result(ramifex::testing::AppDriver& app, const char* name) {
  const std::string poll = std::string("return window.") + name + " ?? null;";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (std::chrono::steady_clock::now() < deadline) {
    json result = app.run(poll);
    if (!result.is_null()) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return json{{"error", "no result within 3 minutes"}};
}

double web_rss_mib() {
  double kib = 0;
  for (pid_t pid : ramifex::bench::web_processes(::getpid())) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmRSS:")) kib += std::stod(line.substr(6));
    }
  }
  return kib / 1024;
}

void BM_LargeCanvasOpen(benchmark::State& state) {
  ramifex::bench::require_key_store();
  const ramifex::bench::MarkdownCanvas made = ramifex::bench::make_markdown_canvas(kThreads, kTurns, kReplyBytes);
  const std::string anchor = anchor_html(made.canvas);
  for (auto _ : state) {
    ramifex::testing::AppDriver app;
    app.launch();
    const json inserted = app.run(kInsertAnchor, json::array({anchor}));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double anchor_rss = web_rss_mib();
    app.run(kRemoveAnchor);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    app.run(kOpen, json::array({made.canvas.path.string(), made.blocks}));
    const json opened = wait_for_result(app, "__canvasBench");
    if (!opened.is_object() || opened.contains("error")) return state.SkipWithError(opened.dump().c_str());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double open_rss = web_rss_mib();
    const double all = opened["all"].get<double>();
    const double anchor_ms = inserted["anchor"].get<double>();
    state.counters["markdown_MB"] = static_cast<double>(made.bytes) / 1e6;
    state.counters["blocks"] = static_cast<double>(made.blocks);
    state.counters["all_blocks_ms"] = all;
    state.counters["anchor_ms"] = anchor_ms;
    state.counters["ratio"] = all / anchor_ms;
    state.counters["first_window_ms"] = opened["firstWindow"].is_number() ? opened["firstWindow"].get<double>() : -1;
    state.counters["longest_task_ms"] = opened["longest"].get<double>();
    state.counters["open_reply_ms"] = opened["reply"].get<double>();
    state.counters["rss_MiB"] = open_rss;
    state.counters["anchor_rss_MiB"] = anchor_rss;
    state.counters["rss_ratio"] = open_rss / anchor_rss;
    state.counters["load_avg"] = ramifex::bench::load_average();
  }
}
BENCHMARK(BM_LargeCanvasOpen)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

}  // namespace

// A long reply streaming into a thread of the real window: 100 KB in 4,000 deltas 5 ms apart
// from a loopback stand-in of the Anthropic service, through the real bridge and store. Inside
// the page: the longest main-thread task during the stream (the widest gap of a timer loop that
// keeps setting itself again; a message-channel loop would keep the page from its frames),
// target at most 100 ms and at most 2x one MarkdownView render of the final text as the bubble
// renders it (parse included, committed and laid out in the same page and run); the gaps
// between animation frames during the stream (targets: p95 at most 33 ms, p99 at most 50 ms),
// beside the same page's frame gaps when it changes one small text a frame;
// the bubble's commits (mutation batches inside it) against the animation frames that ran
// meanwhile (target: no more); and that render against its own anchor, the same text made into
// HTML ahead of time, inserted and laid out at the same width (target at most 2x). The longest
// task is also told apart for the stream proper (until the view holds the stored reply) and for
// the final commit after it (the bubble giving way to the reply's blocks), with how long that
// commit took in all. Wall time inside the page. Needs a display and a session bus:
//   xvfb-run -a dbus-run-session -- tests/support/with_keyring build/bench/thread_stream_bench
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/cpu_clock.hpp"
#include "bench/key_store_answers.hpp"
#include "bench/markdown_canvas.hpp"
#include "tests/e2e/anthropic_canvas.hpp"

namespace {

using nlohmann::json;
using ramifex::testing::AppDriver;

constexpr std::size_t kReplyBytes = 100 * 1000;
constexpr std::size_t kDeltas = 4000;

// Markdown as a long answer has it: headings, paragraphs with inline marks, lists and code.
std::string long_reply() {
  std::string text;
  for (int section = 1; text.size() < kReplyBytes; ++section) {
    const std::string n = std::to_string(section);
    text += "## Part " + n + "\n\nThe plan for part " + n +
            " keeps **the budget** in view, checks `costs` twice and leaves room for *surprises*.\n\n"
            "- first, book the rooms\n- then the trains\n- last, the dinners\n\n"
            "```python\ntotal = sum(costs[" + n + "])\n```\n\n";
  }
  text.resize(kReplyBytes);
  return text;
}

// A model writes its reply over time: the deltas come 5 ms apart, a stream of 20 s.
ramifex::testing::Script paced(ramifex::testing::Script script) {
  for (auto& step : script.steps) {
    if (auto* bytes = std::get_if<ramifex::testing::Script::Bytes>(&step)) bytes->pause = std::chrono::milliseconds(5);
  }
  return script;
}

std::vector<std::string> pieces_of(const std::string& text) {
  std::vector<std::string> pieces;
  const std::size_t size = text.size() / kDeltas;
  for (std::size_t at = 0; at < text.size(); at += size) pieces.push_back(text.substr(at, size));
  return pieces;
}

// Sends the message, then measures until the stored reply has replaced the bubble; the result
// lands in window.__streamBench, as a stream on a loaded machine outlasts a script's limit.
constexpr const char* kStream = R"js(
const [threadId] = arguments;
const done = (result) => { window.__streamBench = result; };
window.__streamBench = null;
const { bridge, store } = window.__ramifexTest;
let running = true, longest = 0, longestAfter = 0, stored = null, frames = 0, commits = 0, lastFrame = null;
const gaps = [];
let last = performance.now();
const holdsReply = () => store.getState().view.data.threads[threadId].messages.some((m) => m.role === "assistant");
const tick = () => {
  const now = performance.now();
  // A task that ran over the reply's arrival belongs to the final commit.
  if (stored === null && holdsReply()) stored = last;
  if (stored === null) longest = Math.max(longest, now - last);
  else longestAfter = Math.max(longestAfter, now - last);
  last = now;
  if (running) setTimeout(tick, 0);
};
setTimeout(tick, 0);
const frame = (time) => {
  frames++;
  if (lastFrame !== null && stored === null) gaps.push(time - lastFrame);
  lastFrame = time;
  if (running) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
const list = document.querySelector(`[data-thread-id="${threadId}"] .messages`);
const inBubble = (node) => (node.nodeType === 1 ? node : node.parentElement)?.closest(".streaming");
const watch = new MutationObserver((records) => { if (records.some((r) => inBubble(r.target))) commits++; });
watch.observe(list, { subtree: true, childList: true, characterData: true });
const finished = () => holdsReply() && !list.querySelector(".streaming");
bridge.invoke("message_send", { threadId, text: "Plan the whole trip" }).then((view) => {
  store.getState().setView(view);
  const check = () => {
    if (!finished()) return setTimeout(check, 20);
    running = false;
    watch.disconnect();
    const now = performance.now();
    gaps.sort((a, b) => a - b);
    const at = (share) => gaps[Math.min(gaps.length - 1, Math.floor(share * gaps.length))] ?? 0;
    done({ longest, longestAfter, settle: now - (stored ?? now), frames, commits, p50: at(0.5), p95: at(0.95), p99: at(0.99) });
  };
  check();
}, (error) => done({ error: String(error) }));
)js";

// The anchor of the frame gaps: the same page for three seconds before the stream, a second
// after its thread was made, with the same timer loop running and one small text changed every
// frame, so each frame is drawn anew.
constexpr const char* kAnchorFrames = R"js(
const finish = arguments[arguments.length - 1];
const counter = document.createElement("div");
counter.style.cssText = "position:fixed;left:8px;bottom:8px;font-size:12px;z-index:10";
document.body.appendChild(counter);
let running = true, lastFrame = null, n = 0;
const gaps = [];
const tick = () => { if (running) setTimeout(tick, 0); };
setTimeout(tick, 0);
const frame = (time) => {
  if (lastFrame !== null) gaps.push(time - lastFrame);
  lastFrame = time;
  counter.textContent = String(++n);
  if (running) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
setTimeout(() => {
  running = false;
  counter.remove();
  gaps.sort((a, b) => a - b);
  const at = (share) => gaps[Math.min(gaps.length - 1, Math.floor(share * gaps.length))] ?? 0;
  finish({ gaps: gaps.length, p50: at(0.5), p95: at(0.95), p99: at(0.99) });
}, 3000);
)js";

// The stream's result. A page that stops answering (its session gone, or the document loaded
// again, as the shell's watchdog does after 5 s without an answer) ends the wait at once with
// an error: the result would never come.
json wait_for_stream(AppDriver& app) {
  constexpr const char* kPoll = "return { result: window.__streamBench ?? null, measuring: window.__streamBench !== undefined };";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const json poll = app.run(kPoll);
    if (!poll.is_object() || !poll["measuring"].get<bool>()) {
      return json{{"error", "the page stopped answering during the stream (reloaded by the watchdog?)"}};
    }
    if (!poll["result"].is_null()) return poll["result"];
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return json{{"error", "the stream did not finish within 10 minutes"}};
}

// One render of the final text per script: one render alone is a task of seconds on a loaded
// machine, and three in one script would leave the shell's ping unanswered past its limit.
constexpr const char* kRender = R"js(
const thread = window.__ramifexTest.store.getState().view.data.threads[arguments[0]];
const md = thread.messages.find((m) => m.role === "assistant").blocks.map((b) => b.md).join("\n\n");
return { render: window.__ramifexTest.benchMarkdownRender(md), length: md.length };
)js";

// The anchor of that render: the text's HTML made ahead of time, inserted and laid out at the
// width of a thread window.
constexpr const char* kStaticHtml = R"js(
const host = document.createElement("div");
host.className = "message message-assistant";
host.style.cssText = "position:fixed;left:0;top:0;width:420px;visibility:hidden;pointer-events:none";
document.body.appendChild(host);
const start = performance.now();
host.innerHTML = `<div class="markdown">${arguments[0]}</div>`;
void host.offsetHeight;
const elapsed = performance.now() - start;
host.remove();
return elapsed;
)js";

void BM_ThreadStream(benchmark::State& state) {
  ramifex::bench::require_key_store();
  ramifex::testing::LoopbackHttpServer server;
  ramifex::testing::serve_anthropic_models(server);
  ramifex::testing::TempDir canvases;
  AppDriver app({ramifex::testing::anthropic_base_url(server)});
  app.launch();
  ramifex::testing::open_anthropic_canvas(app, canvases.path());
  const std::vector<std::string> pieces = pieces_of(long_reply());
  const std::string reply_html = ramifex::bench::static_html(long_reply());
  for (auto _ : state) {
    const std::string thread = ramifex::testing::add_root_thread(app);
    server.route("POST", "/v1/messages", paced(ramifex::testing::reply_of(pieces)));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const json frames_anchor = app.run_async(kAnchorFrames);
    // A page starved of frames by the machine's load gives no anchor to hold the stream's gaps
    // against: say so rather than report gaps of nothing.
    if (!frames_anchor.is_object() || frames_anchor.value("gaps", 0) < 10) {
      const std::string error = "the anchor drew too few frames in 3 s (" + frames_anchor.dump() + ") at load " +
                                std::to_string(ramifex::bench::load_average());
      return state.SkipWithError(error.c_str());
    }
    app.run(kStream, json::array({thread}));
    json stream = wait_for_stream(app);
    if (!stream.is_object() || stream.contains("error")) return state.SkipWithError(stream.dump().c_str());
    std::vector<double> renders;
    std::vector<double> statics;
    json render;
    for (int run = 0; run < 3; ++run) {
      statics.push_back(app.run(kStaticHtml, json::array({reply_html})).get<double>());
      render = app.run(kRender, json::array({thread}));
      if (!render.is_object()) {
        const std::string error = "the anchor's render failed (" + render.dump() + ") after the stream " + stream.dump();
        return state.SkipWithError(error.c_str());
      }
      renders.push_back(render["render"].get<double>());
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    state.counters["deltas"] = static_cast<double>(pieces.size());
    state.counters["reply_chars"] = render["length"].get<double>();
    const double during = stream["longest"].get<double>();
    const double after = stream["longestAfter"].get<double>();
    const double anchor = ramifex::bench::median(renders);
    state.counters["longest_task_ms"] = std::max(during, after);
    state.counters["render_ms"] = anchor;
    state.counters["static_html_ms"] = ramifex::bench::median(statics);
    state.counters["render_ratio"] = anchor / ramifex::bench::median(statics);
    state.counters["frame_gap_p50_ms"] = stream["p50"].get<double>();
    state.counters["frame_gap_p95_ms"] = stream["p95"].get<double>();
    state.counters["frame_gap_p99_ms"] = stream["p99"].get<double>();
    state.counters["anchor_gap_p50_ms"] = frames_anchor["p50"].get<double>();
    state.counters["anchor_gap_p95_ms"] = frames_anchor["p95"].get<double>();
    state.counters["anchor_gap_p99_ms"] = frames_anchor["p99"].get<double>();
    state.counters["task_ratio"] = std::max(during, after) / anchor;
    state.counters["stream_task_ms"] = during;
    state.counters["stream_ratio"] = during / anchor;
    state.counters["commit_task_ms"] = after;
    state.counters["commit_ratio"] = after / anchor;
    state.counters["commit_ms"] = stream["settle"].get<double>();
    state.counters["bubble_commits"] = stream["commits"].get<double>();
    state.counters["frames"] = stream["frames"].get<double>();
    state.counters["commits_per_frame"] = stream["commits"].get<double>() / std::max(1.0, stream["frames"].get<double>());
    state.counters["load_avg"] = ramifex::bench::load_average();
  }
}
BENCHMARK(BM_ThreadStream)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

}  // namespace

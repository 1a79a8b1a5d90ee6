// Engine events reaching the page in a real WebKitGTK view through the application's sink,
// the page queue and the bridge, against bare `webkit_web_view_evaluate_javascript` calls that
// hand the page the same payloads, measured in the same run:
// - 10,000 "turn:delta" sent by a reply's thread through `AppEvents`, against 10,000
//   evaluations queued on the main thread at once; with the main loop's longest stall;
// - one 5 MB "canvas:changed", from its emit to the page's receipt, against one evaluation.
// Time runs until the page reports the last payload through the bridge. CPU time is that of
// the whole process tree (this process and WebKit's web and network processes).
// Runs under xvfb-run and dbus-run-session.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sstream>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/cpu_clock.hpp"
#include "app/app_events.hpp"
#include "app/app_state.hpp"
#include "app/page_events.hpp"
#include "platform/shell/command_router.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/page_bridge.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_hub.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeltas = 10'000;
constexpr std::size_t kViewBytes = 5u << 20;

// The page: takes the bridge's port and the large texts handed over beside it, parses each
// event's text as the page's bridge does, hands the payload to the same function a bare
// evaluation calls, and reports through the bridge when the last one has arrived.
constexpr std::string_view kPage = R"html(<!doctype html><html><body><script>
let port;
let deltas = 0;
const carried = [];
window.addEventListener("ramifex-text:bench", (event) => carried.push(event.detail));
const report = (what) => port.postMessage({ cmd: "bench_received", args: { what } });
window.__benchDelta = (payload) => { if (++deltas % 10000 === 0) report("deltas"); };
window.__benchView = (payload) => report("view");
window.addEventListener("message", (event) => {
  if (!event.data || event.data.ramifexBridge !== "port") return;
  port = event.ports[0];
  port.onmessage = (message) => {
    for (const delivery of message.data) {
      // A reply's carried text is used up too, or the next event would take it.
      const text = (Array.isArray(delivery) ? delivery[1] : delivery) ?? carried.shift();
      if (Array.isArray(delivery)) continue;
      const item = JSON.parse(text);
      if (item.event === "turn:delta") window.__benchDelta(item.payload);
      else if (item.event === "canvas:changed") window.__benchView(item.payload);
    }
  };
  report("ready");
});
window.postMessage({ ramifexBridge: "connect", nonce: "bench" }, location.origin);
</script></body></html>)html";

// Every page report, counted; the main loop runs until the count is reached.
class ReportCounter final : public shell::CommandRouter {
 public:
  bool dispatch(shell::Invocation invocation) override {
    if (invocation.name != "bench_received") return false;
    ++reports;
    invocation.reply->resolve(nullptr);
    return true;
  }
  int reports = 0;
};

// The application handle of the sink: events go down the bridge's queue, as the shell's do.
class BridgeAppHandle final : public app::AppHandle {
 public:
  explicit BridgeAppHandle(std::shared_ptr<shell::PageQueue> queue) : queue_(std::move(queue)) {}
  void emit(std::string_view event, std::string_view payload_json) override {
    queue_->push_event_text(event, payload_json);
  }
  void set_main_window_title(std::string) override {}
  void request_exit(std::optional<std::int32_t>) override {}
  app::StateRegistry& state() override { return registry_; }
  void post(std::function<void()> work) override { shell::post_to_main_loop(std::move(work)); }

 private:
  std::shared_ptr<shell::PageQueue> queue_;
  app::StateRegistry registry_;
};

double tree_cpu_seconds() {
  const pid_t self = ::getpid();
  const double tick = double(::sysconf(_SC_CLK_TCK));
  double total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = 0;
    fields >> state >> parent;
    long pid = std::atol(entry.path().filename().c_str());
    if (pid != self && parent != self) continue;
    std::string skip;
    for (int i = 0; i < 9; ++i) fields >> skip;
    unsigned long user = 0, system = 0;
    fields >> user >> system;
    total += double(user + system) / tick;
  }
  return total;
}

using ramifex::bench::load_average;

struct Measured {
  double wall_ms = 0;
  double cpu_ms = 0;
  double longest_stall_ms = 0;
};

// One window with the page, the bridge and a sink over a real engine that is the open canvas.
class PageUnderTest {
 public:
  PageUnderTest()
      : canvas_(model::Canvas{}),
        bridge_(context(), router_, shell::PagePlatform{}),
        app_(std::make_shared<BridgeAppHandle>(bridge_.queue())) {
    auto state = app_->state().manage(
        std::make_shared<app::AppState>(data_.path(), std::make_shared<testing::FakeHub>(), rt::make_watch(false).second));
    state->open_canvas.replace(canvas_.engine);
    sink_ = std::make_shared<app::AppEvents>(app_, canvas_.engine);

    WebKitWebContext* web = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(web, "ramifex", &PageUnderTest::serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, "ramifex");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ramifex");
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(bridge_.content_manager()));
    bridge_.attach(view_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 820);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    webkit_web_view_load_uri(view_, "ramifex://app/index.html");
    run_until_reports(1);
  }

  ~PageUnderTest() { gtk_widget_destroy(window_); }

  // Runs `start` on the main loop, then the loop until the page has reported once more.
  Measured measure(const std::function<void()>& start) {
    const int target = router_->reports + 1;
    Measured measured;
    auto last_tick = Clock::now();
    // A 1 ms tick: the longest gap between its runs is the longest time the loop stood still.
    struct Ticker {
      Clock::time_point* last;
      double* longest;
    } ticker{&last_tick, &measured.longest_stall_ms};
    const guint tick = g_timeout_add_full(
        G_PRIORITY_HIGH, 1,
        [](gpointer raw) -> gboolean {
          auto* t = static_cast<Ticker*>(raw);
          const auto now = Clock::now();
          *t->longest = std::max(*t->longest, std::chrono::duration<double, std::milli>(now - *t->last).count());
          *t->last = now;
          return G_SOURCE_CONTINUE;
        },
        &ticker, nullptr);
    const double cpu_before = tree_cpu_seconds();
    const auto wall_before = Clock::now();
    last_tick = wall_before;
    start();
    run_until_reports(target);
    measured.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - wall_before).count();
    measured.cpu_ms = (tree_cpu_seconds() - cpu_before) * 1000;
    g_source_remove(tick);
    return measured;
  }

  void evaluate(std::string_view script) {
    webkit_web_view_evaluate_javascript(view_, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  app::AppEvents& sink() { return *sink_; }
  app::AppHandle& app() { return *app_; }
  const engine::Engine& engine() const { return *canvas_.engine; }

 private:
  static const shell::AppContext& context() {
    static const shell::AppContext value{
        .identity = {}, .window = {.label = "main", .page = "index.html", .title = "", .width = 1280, .height = 820}, .updater = std::nullopt, .page_operations = {},
        .assets = nullptr};
    return value;
  }

  static void serve(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage.data(), gssize(kPage.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, gint64(kPage.size()), "text/html");
    g_object_unref(stream);
  }

  void run_until_reports(int target) {
    const auto limit = Clock::now() + std::chrono::seconds(120);
    while (router_->reports < target) {
      if (Clock::now() > limit) {
        std::fprintf(stderr, "the page never reported\n");
        std::exit(1);
      }
      g_main_context_iteration(nullptr, TRUE);
    }
  }

  testing::TempDir data_;
  testing::EngineFixture canvas_;
  std::shared_ptr<ReportCounter> router_ = std::make_shared<ReportCounter>();
  shell::PageBridge bridge_;
  std::shared_ptr<BridgeAppHandle> app_;
  std::shared_ptr<app::AppEvents> sink_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
};

PageUnderTest& page() {
  static PageUnderTest* instance = [] {
    gtk_init(nullptr, nullptr);
    return new PageUnderTest();
  }();
  return *instance;
}

std::string delta_text(int i) { return fmt::format("word {} of the streamed reply ", i); }

// The sums of every run, reported once as ratios of the totals.
struct Totals {
  Measured ours;
  Measured anchor;

  void add(const Measured& run, const Measured& anchor_run) {
    ours.wall_ms += run.wall_ms;
    ours.cpu_ms += run.cpu_ms;
    ours.longest_stall_ms = std::max(ours.longest_stall_ms, run.longest_stall_ms);
    anchor.wall_ms += anchor_run.wall_ms;
    anchor.cpu_ms += anchor_run.cpu_ms;
    anchor.longest_stall_ms = std::max(anchor.longest_stall_ms, anchor_run.longest_stall_ms);
  }

  void report(benchmark::State& state) const {
    const double runs = double(state.iterations());
    state.counters["wall_ms"] = ours.wall_ms / runs;
    state.counters["anchor_wall_ms"] = anchor.wall_ms / runs;
    state.counters["wall_ratio"] = ours.wall_ms / anchor.wall_ms;
    state.counters["cpu_ms"] = ours.cpu_ms / runs;
    state.counters["anchor_cpu_ms"] = anchor.cpu_ms / runs;
    state.counters["cpu_ratio"] = ours.cpu_ms / anchor.cpu_ms;
    state.counters["load1"] = load_average();
  }
};

void BM_TurnDeltasThroughTheSink(benchmark::State& state) {
  PageUnderTest& under = page();
  Totals totals;
  for (auto _ : state) {
    const Measured anchor = under.measure([&] {
      for (int i = 0; i < kDeltas; ++i) {
        under.evaluate(fmt::format("__benchDelta({})", app::events::string_object(
                                                           {{"threadId", "t-1"}, {"text", delta_text(i)}})));
      }
    });
    std::thread reply;
    const Measured ours = under.measure([&] {
      reply = std::thread([&] {
        for (int i = 0; i < kDeltas; ++i) under.sink().turn_delta("t-1", delta_text(i));
      });
    });
    reply.join();
    state.SetIterationTime(ours.wall_ms / 1000);
    totals.add(ours, anchor);
  }
  totals.report(state);
  state.counters["longest_stall_ms"] = totals.ours.longest_stall_ms;
  state.counters["anchor_longest_stall_ms"] = totals.anchor.longest_stall_ms;
}
BENCHMARK(BM_TurnDeltasThroughTheSink)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A canvas view's JSON of about 5 MB: many threads' worth of message text.
std::string large_view() {
  nlohmann::json messages = nlohmann::json::array();
  const std::string text(1000, 'x');
  while (messages.size() * 1100 < kViewBytes) {
    messages.push_back({{"id", fmt::format("m-{}", messages.size())}, {"role", "assistant"}, {"text", text}});
  }
  return nlohmann::json{{"revision", 1}, {"threads", {{{"id", "t-1"}, {"messages", messages}}}}}.dump();
}

void BM_LargeCanvasViewThroughTheSink(benchmark::State& state) {
  PageUnderTest& under = page();
  const std::string view = large_view();
  const std::string script = fmt::format("__benchView({})", view);
  Totals totals;
  for (auto _ : state) {
    const Measured anchor = under.measure([&] { under.evaluate(script); });
    const Measured ours = under.measure(
        [&] { app::emit_if_current_canvas(under.app(), under.engine(), app::events::kCanvasChanged, view); });
    state.SetIterationTime(ours.wall_ms / 1000);
    totals.add(ours, anchor);
  }
  totals.report(state);
  state.counters["view_bytes"] = double(view.size());
}
BENCHMARK(BM_LargeCanvasViewThroughTheSink)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ramifex

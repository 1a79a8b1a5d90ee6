// A canvas view of about 5 MB (300 threads, 10,000 blocks) sent to the page as
// "canvas:changed" through the real bridge, from the native send (the event handed to the
// shell) to the end of the store's setView in the page, against a JSON.parse of the same text
// in the same page and run. The shell runs in this process with the embedded page, so the
// send is timed where it happens; the page stamps the end of setView on the same wall clock.
// Every send and every anchor waits (not timed) until the page is quiet: its render of the
// view before, and the markdown parsing that follows it in slices, must not be counted in the
// next run. Needs a display and a session bus:
//   xvfb-run -a dbus-run-session -- build/bench/page_view_bench
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/cpu_clock.hpp"
#include "bench/process_tree.hpp"
#include "app/page_context.hpp"
#include "app/page_events.hpp"
#include "bench/large_canvas.hpp"
#include "platform/shell/shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ramifex;

constexpr int kThreads = 300;
constexpr int kBlocks = 10'000;
constexpr int kRuns = 3;

// The page asks for its start-up state; nothing answers, which it takes as nothing stored.
class NoCommands : public shell::CommandRouter {
 public:
  bool dispatch(shell::Invocation) override { return false; }
};

// Wraps the store's setView, which the page's "canvas:changed" listener calls, to stamp its
// start and end on the wall clock.
constexpr const char* kWatchViews = R"js(
(() => {
  if (!window.__ramifexTest || !document.querySelector("main.start")) return false;
  if (!window.__viewsTaken) {
    const store = window.__ramifexTest.store;
    const setView = store.getState().setView;
    const now = () => performance.timeOrigin + performance.now();
    window.__viewsTaken = [];
    store.setState({ setView: (view) => {
      const entered = now();
      setView(view);
      window.__viewsTaken.push([entered, now()]);
    } });
  }
  return true;
})()
)js";

constexpr const char* kKeepText = "window.__viewText = text; return text.length;";

constexpr const char* kParseOnce = R"js(
(() => {
  const start = performance.now();
  const parsed = JSON.parse(window.__viewText);
  return parsed.revision > 0 ? performance.now() - start : -1;
})()
)js";

double wall_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// The page is quiet once its process's main thread has run less than a tenth of a window this
// long; it is judged on its own CPU time, which a loaded machine only stretches.
constexpr unsigned kQuietWindowMs = 300;
constexpr std::int64_t kQuietCpuNs = kQuietWindowMs * 1'000'000LL / 10;

std::int64_t pages_cpu_ns() {
  std::int64_t total = 0;
  for (pid_t pid : ramifex::bench::web_processes(::getpid())) total += ramifex::rt::main_thread_cpu_ns(pid).value_or(0);
  return total;
}

using ramifex::bench::load_average;
using ramifex::bench::median;

// Runs the measurement as steps on the shell's main loop; each step waits for the page's
// answer to a script before the next begins.
class Measurement {
 public:
  Measurement(std::shared_ptr<shell::ShellHandle> shell, std::string payload)
      : shell_(std::move(shell)), payload_(std::move(payload)) {}

  // The window is hidden once the page has started: the shell's hang watchdog judges only a
  // shown page, and rendering a canvas this large on a loaded machine takes longer than it
  // allows. What is measured, the event's way into the store, happens all the same.
  void start(WebKitWebView* view) {
    view_ = view;
    wait_for_page();
  }

  // From the send to the end of setView, and its two parts: to the start of setView, and
  // setView itself.
  std::vector<double> bridge_ms;
  std::vector<double> transport_ms;
  std::vector<double> set_view_ms;
  std::vector<double> parse_ms;
  std::string error;

 private:
  using Answer = std::function<void(JSCValue*)>;

  static void answered(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Answer> next(static_cast<Answer*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
      g_clear_error(&error);
      (*next)(nullptr);
      return;
    }
    (*next)(value);
    g_object_unref(value);
  }

  static void called(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Answer> next(static_cast<Answer*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    g_clear_error(&error);
    (*next)(value);
    if (value) g_object_unref(value);
  }

  static double stamp(JSCValue* pair, unsigned index) {
    JSCValue* item = jsc_value_object_get_property_at_index(pair, index);
    const double value = jsc_value_to_double(item);
    g_object_unref(item);
    return value;
  }

  void run(const char* script, Answer next) {
    webkit_web_view_evaluate_javascript(view_, script, -1, nullptr, nullptr, nullptr, answered,
                                        new Answer(std::move(next)));
  }

  void after(unsigned milliseconds, std::function<void()> step) {
    auto* held = new std::function<void()>(std::move(step));
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, +[](gpointer data) -> gboolean {
      (*static_cast<std::function<void()>*>(data))();
      return G_SOURCE_REMOVE;
    }, held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void finish(std::string failure = {}) {
    error = std::move(failure);
    shell_->request_exit(0);
  }

  void wait_for_page() {
    run(kWatchViews, [this](JSCValue* ready) {
      if (ready && jsc_value_to_boolean(ready)) {
        gtk_widget_hide(gtk_widget_get_toplevel(GTK_WIDGET(view_)));
        return hand_over_text();
      }
      after(100, [this] { wait_for_page(); });
    });
  }

  // The anchor parses the very text the native side sends.
  void hand_over_text() {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "text", g_variant_new_string(payload_.c_str()));
    webkit_web_view_call_async_javascript_function(view_, kKeepText, -1, g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, called, new Answer([this](JSCValue* length) {
                                                     if (!length || jsc_value_to_double(length) <= 0) {
                                                       return finish("the page did not take the text");
                                                     }
                                                     when_quiet([this] { send(); });
                                                   }));
  }

  void send() {
    sent_at_ = wall_ms();
    shell_->emit(app::events::kCanvasChanged, payload_);
    wait_for_view();
  }

  // Runs `next` once the page has been quiet for a whole window.
  void when_quiet(std::function<void()> next, std::int64_t ran_before = -1) {
    const std::int64_t ran = pages_cpu_ns();
    if (ran_before >= 0 && ran - ran_before < kQuietCpuNs) return next();
    after(kQuietWindowMs, [this, next = std::move(next), ran] { when_quiet(next, ran); });
  }

  void wait_for_view() {
    const std::string index = std::to_string(bridge_ms.size());
    const std::string script = "window.__viewsTaken.length > " + index + " ? window.__viewsTaken[" + index + "] : null";
    run(script.c_str(), [this](JSCValue* taken) {
      if (!taken) return finish("the page lost its state (reloaded?)");
      if (!jsc_value_is_array(taken)) return after(50, [this] { wait_for_view(); });
      const double entered = stamp(taken, 0);
      const double left = stamp(taken, 1);
      bridge_ms.push_back(left - sent_at_);
      transport_ms.push_back(entered - sent_at_);
      set_view_ms.push_back(left - entered);
      when_quiet([this] { parse(); });
    });
  }

  void parse() {
    run(kParseOnce, [this](JSCValue* took) {
      if (!took || jsc_value_to_double(took) < 0) return finish("the page could not parse the text");
      parse_ms.push_back(jsc_value_to_double(took));
      if (static_cast<int>(bridge_ms.size()) < kRuns) return when_quiet([this] { send(); });
      finish();
    });
  }

  std::shared_ptr<shell::ShellHandle> shell_;
  std::string payload_;
  WebKitWebView* view_ = nullptr;
  double sent_at_ = 0;
};

WebKitWebView* main_view() {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    GtkWidget* child = GTK_IS_BIN(item->data) ? gtk_bin_get_child(GTK_BIN(item->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  return found;
}

void BM_ViewThroughBridge(benchmark::State& state) {
  // The shell keeps WebKit's data in the XDG folders: this run's own.
  ramifex::testing::TempDir home;
  for (const auto& [name, folder] : {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "data"},
                                     {"XDG_CACHE_HOME", "cache"}, {"XDG_CONFIG_HOME", "config"}}) {
    setenv(name, (home.path() / folder).c_str(), 1);
  }
  std::string payload = app::events::canvas_view_payload(bench::view_of(bench::make_canvas(kThreads, kBlocks / 4)));

  for (auto _ : state) {
    std::unique_ptr<Measurement> measurement;
    shell::ShellHooks hooks;
    hooks.setup = [&]() -> std::expected<void, std::string> {
      WebKitWebView* view = main_view();
      if (!view) return std::unexpected(std::string("no web view"));
      measurement->start(view);
      return {};
    };
    shell::Shell shell(app::application_context(), std::make_shared<NoCommands>(), [](std::string_view) {},
                       shell::ShellOptions{.automation = true}, std::move(hooks));
    measurement = std::make_unique<Measurement>(shell.handle(), payload);
    shell.run("page_view_bench", {});
    if (!measurement->error.empty()) return state.SkipWithError(measurement->error.c_str());
    const double bridge = median(measurement->bridge_ms);
    const double parse = median(measurement->parse_ms);
    state.counters["bytes"] = static_cast<double>(payload.size());
    state.counters["bridge_ms"] = bridge;
    state.counters["transport_ms"] = median(measurement->transport_ms);
    // The median hides a send that waited behind the page's render of the view before it.
    state.counters["transport_max_ms"] = std::ranges::max(measurement->transport_ms);
    state.counters["set_view_ms"] = median(measurement->set_view_ms);
    state.counters["json_parse_ms"] = parse;
    state.counters["ratio"] = bridge / parse;
    state.counters["load_average"] = load_average();
  }
}
BENCHMARK(BM_ViewThroughBridge)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

/*
 * Pings the page with a tiny script and weighs the silence by the CPU time its process has used. A
 * finished load arms the watchdog; one tick sends the ping and records each main thread's running
 * time, and later ticks compare with that record until an answer comes or the limit is passed.
 */
#include "platform/shell/page_watchdog.hpp"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/rt/proc_files.hpp"

namespace ramifex::shell {
namespace {

std::vector<pid_t> find_web_processes() {
  std::vector<pid_t> found = rt::child_processes(::getpid());
  std::erase_if(found, [](pid_t pid) { return rt::process_name(pid) != kWebProcessName; });
  return found;
}

}  // namespace

PageWatchdog::PageWatchdog(WebKitWebView* view, GtkWidget* window, std::function<void()> on_hang)
    : view_(view), window_(window), on_hang_(std::move(on_hang)) {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  last_tick_us_ = g_get_monotonic_time();
  timer_ = g_timeout_add(static_cast<guint>(kPingEveryMs), tick, this);
}

PageWatchdog::~PageWatchdog() {
  *self_ = nullptr;
  // `tick` always continues its source, so the id is still valid here.
  g_source_remove(timer_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void PageWatchdog::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* watchdog = static_cast<PageWatchdog*>(self);
  if (event == WEBKIT_LOAD_STARTED) watchdog->armed_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  watchdog->armed_ = true;
  watchdog->ping_out_ = false;
  // A new document may live in a new web process.
  watchdog->web_processes_.clear();
}

void PageWatchdog::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  // Each ping owns a heap copy of the shared pointer, freed here. The cell thus outlives the
  // watchdog, and a late answer reads null from it. A failed evaluation counts as an answer too.
  std::unique_ptr<std::shared_ptr<PageWatchdog*>> self(static_cast<std::shared_ptr<PageWatchdog*>*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  g_clear_error(&error);
  PageWatchdog* watchdog = **self;
  if (watchdog) watchdog->ping_out_ = false;
}

void PageWatchdog::send_ping() {
  if (web_processes_.empty()) web_processes_ = find_web_processes();
  ran_at_ping_ns_.clear();
  for (pid_t pid : web_processes_)
    if (auto ran = rt::main_thread_cpu_ns(pid)) ran_at_ping_ns_[pid] = *ran;
  ping_out_ = true;
  webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, nullptr, on_answer,
                                      new std::shared_ptr<PageWatchdog*>(self_));
}

std::optional<std::int64_t> PageWatchdog::page_ran_since_ping() {
  std::optional<std::int64_t> longest;
  for (const auto& [pid, at_ping] : ran_at_ping_ns_) {
    auto now = rt::main_thread_cpu_ns(pid);
    if (!now) {
      // Makes the next ping search for the processes again; the loop walks the other container, so
      // clearing this one is harmless.
      web_processes_.clear();
      continue;
    }
    longest = std::max(longest.value_or(0), *now - at_ping);
  }
  return longest;
}

gboolean PageWatchdog::tick(gpointer self) {
  auto* watchdog = static_cast<PageWatchdog*>(self);
  const std::int64_t now = g_get_monotonic_time();
  const std::int64_t previous_tick = std::exchange(watchdog->last_tick_us_, now);
  if (!watchdog->armed_) return G_SOURCE_CONTINUE;
  if (!watchdog->ping_out_) {
    watchdog->send_ping();
    return G_SOURCE_CONTINUE;
  }
  // Running hidden does not count: a page is only judged while it can be seen.
  if (!gtk_widget_get_mapped(watchdog->window_)) {
    // Moves the baseline to the present: a page that ran 4 s before it was hidden starts from zero
    // when shown again.
    for (auto& [pid, at_ping] : watchdog->ran_at_ping_ns_) at_ping = rt::main_thread_cpu_ns(pid).value_or(at_ping);
    return G_SOURCE_CONTINUE;
  }
  if (page_hung(watchdog->page_ran_since_ping(), previous_tick, now)) {
    // Disarmed before the call, so later ticks do not report the same hang; the next finished load
    // arms it again.
    watchdog->armed_ = false;
    watchdog->on_hang_();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace ramifex::shell

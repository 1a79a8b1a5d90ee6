#include "platform/shell/page_watchdog.hpp"

#include <utility>

namespace ramifex::shell {

PageWatchdog::PageWatchdog(WebKitWebView* view, GtkWidget* window, std::function<void()> on_hang)
    : view_(view), window_(window), on_hang_(std::move(on_hang)) {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  last_tick_us_ = g_get_monotonic_time();
  timer_ = g_timeout_add(static_cast<guint>(kPingEveryMs), tick, this);
}

PageWatchdog::~PageWatchdog() {
  *self_ = nullptr;
  g_source_remove(timer_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void PageWatchdog::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* watchdog = static_cast<PageWatchdog*>(self);
  if (event == WEBKIT_LOAD_STARTED) watchdog->armed_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  watchdog->armed_ = true;
  watchdog->ping_sent_us_.reset();
}

void PageWatchdog::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PageWatchdog*>> self(static_cast<std::shared_ptr<PageWatchdog*>*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  g_clear_error(&error);
  PageWatchdog* watchdog = **self;
  if (watchdog) watchdog->ping_sent_us_.reset();
}

gboolean PageWatchdog::tick(gpointer self) {
  auto* watchdog = static_cast<PageWatchdog*>(self);
  const std::int64_t now = g_get_monotonic_time();
  const std::int64_t previous_tick = std::exchange(watchdog->last_tick_us_, now);
  if (!watchdog->armed_) return G_SOURCE_CONTINUE;
  // Time spent hidden does not count: a page is only judged while it can be seen.
  if (!gtk_widget_get_mapped(watchdog->window_)) {
    if (watchdog->ping_sent_us_) watchdog->ping_sent_us_ = now;
    return G_SOURCE_CONTINUE;
  }
  if (page_hung(watchdog->ping_sent_us_, previous_tick, now)) {
    watchdog->armed_ = false;
    watchdog->on_hang_();
    return G_SOURCE_CONTINUE;
  }
  if (!watchdog->ping_sent_us_) {
    watchdog->ping_sent_us_ = now;
    webkit_web_view_evaluate_javascript(watchdog->view_, "0", -1, nullptr, nullptr, nullptr, on_answer,
                                        new std::shared_ptr<PageWatchdog*>(watchdog->self_));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace ramifex::shell

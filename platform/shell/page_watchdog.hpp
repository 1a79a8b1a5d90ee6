// Notices a page that stopped answering: a picture's script runs on the page's thread, and
// one that never yields would leave the window frozen for good. Once a document has loaded,
// the page is pinged every second; a ping unanswered for 5 s while the window is mapped
// calls the hang handler once, until the next document has loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ramifex::shell {

inline constexpr std::int64_t kPingEveryMs = 1000;
inline constexpr std::int64_t kUnansweredLimitMs = 5000;
// A tick this late means the shell's own loop was held up (a loaded machine, a slow call):
// an answer may be waiting behind it, so that tick judges nothing.
inline constexpr std::int64_t kLateTickMs = 2 * kPingEveryMs;

// Whether the page has hung at a tick at `now_us` (monotonic microseconds), the ping out since
// `ping_sent_us` (none when answered) and the previous tick at `previous_tick_us`.
constexpr bool page_hung(std::optional<std::int64_t> ping_sent_us, std::int64_t previous_tick_us, std::int64_t now_us) {
  return ping_sent_us && now_us - *ping_sent_us > kUnansweredLimitMs * 1000 &&
         now_us - previous_tick_us <= kLateTickMs * 1000;
}

class PageWatchdog {
 public:
  // `view` and `window` must outlive the watchdog; `on_hang` runs on the main thread.
  PageWatchdog(WebKitWebView* view, GtkWidget* window, std::function<void()> on_hang);
  ~PageWatchdog();
  PageWatchdog(const PageWatchdog&) = delete;
  PageWatchdog& operator=(const PageWatchdog&) = delete;

 private:
  static gboolean tick(gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_answer(GObject* view, GAsyncResult* result, gpointer data);

  // What a ping's answer finds: cleared when the watchdog goes, as answers may come later.
  std::shared_ptr<PageWatchdog*> self_ = std::make_shared<PageWatchdog*>(this);
  WebKitWebView* view_;
  GtkWidget* window_;
  std::function<void()> on_hang_;
  guint timer_ = 0;
  bool armed_ = false;
  std::optional<std::int64_t> ping_sent_us_;  // the ping still unanswered
  std::int64_t last_tick_us_ = 0;
};

}  // namespace ramifex::shell

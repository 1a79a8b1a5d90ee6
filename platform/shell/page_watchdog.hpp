// Notices a page that stopped answering: a picture's script runs on the page's thread, and
// one that never yields would leave the window frozen for good. Once a document has loaded,
// the page is pinged every second; a ping left unanswered while the page's thread ran for 5 s
// and the window was mapped calls the hang handler once, until the next document has loaded.
// The page's own running time is what counts, not the clock's: on a loaded machine a page can
// wait longer than that for a CPU, and a page that merely waited has not hung.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ramifex::shell {

// The kernel's name for WebKit's page process, cut to its first 15 bytes.
inline constexpr std::string_view kWebProcessName = "WebKitWebProces";

inline constexpr std::int64_t kPingEveryMs = 1000;
inline constexpr std::int64_t kUnansweredLimitMs = 5000;
// A tick this late means the shell's own loop was held up (a loaded machine, a slow call):
// an answer may be waiting behind it, so that tick judges nothing.
inline constexpr std::int64_t kLateTickMs = 2 * kPingEveryMs;

// Whether the page has hung at a tick at `now_us` (monotonic microseconds), the previous tick at
// `previous_tick_us`, when the page's thread has run for `page_ran_ns` since the ping that is
// still out (nothing when that is not known).
constexpr bool page_hung(std::optional<std::int64_t> page_ran_ns, std::int64_t previous_tick_us, std::int64_t now_us) {
  return page_ran_ns && *page_ran_ns > kUnansweredLimitMs * 1'000'000 && now_us - previous_tick_us <= kLateTickMs * 1000;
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
  void send_ping();
  // The longest run of a web process's main thread since the ping, or nothing when none is known.
  std::optional<std::int64_t> page_ran_since_ping();

  // What a ping's answer finds: cleared when the watchdog goes, as answers may come later.
  std::shared_ptr<PageWatchdog*> self_ = std::make_shared<PageWatchdog*>(this);
  WebKitWebView* view_;
  GtkWidget* window_;
  std::function<void()> on_hang_;
  guint timer_ = 0;
  bool armed_ = false;
  bool ping_out_ = false;
  // The page's web processes, found again once one has gone, and what each main thread had run
  // when the ping went out.
  std::vector<pid_t> web_processes_;
  std::map<pid_t, std::int64_t> ran_at_ping_ns_;
  std::int64_t last_tick_us_ = 0;
};

}  // namespace ramifex::shell

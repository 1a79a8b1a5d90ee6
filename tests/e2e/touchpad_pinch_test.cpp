// A touchpad pinch on the real web view reaches the page as gesture events and never zooms
// the view itself.
#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/touchpad_pinch.hpp"

namespace ramifex::testing {
namespace {

// Drives synthetic GTK pinch events into a WebKit view and compares what the page's script
// recorded with exact expected text. Each test gets its own window from the fixture, which waits
// for the page's listeners before any pinch is sent. Gestures and script results come back
// asynchronously, so each wait runs the GLib main loop until a condition holds. The page keeps one
// line per gesture event in `window.gestures`, and the tests poll that array until enough lines
// are there.
constexpr const char* kRecordingPage = R"html(<!doctype html>
<html><body style="margin:0">
<div id="pad" style="width:400px;height:300px"></div>
<script>
window.gestures = [];
for (const type of ["gesturestart", "gesturechange", "gestureend"]) {
  document.addEventListener(type, (event) => {
    window.gestures.push(`${event.type} ${event.scale} ${event.clientX} ${event.clientY} ${event.target.id}`);
    event.preventDefault();
  });
}
</script></body></html>)html";

// Runs the main loop until the condition holds or the generous limit passes; a ticking
// source wakes the loop so that the limit is seen even when nothing else happens.
template <class Condition>
bool spin_until(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  guint tick = g_timeout_add(10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = true;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      held = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  // Reached on success and on timeout alike, since the loop breaks instead of returning; otherwise
  // the tick would keep firing after the wait.
  g_source_remove(tick);
  return held;
}

class TouchpadPinch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    ramifex::shell::install_touchpad_pinch(view_);
    gtk_widget_show_all(window_);
    // Connected before the load starts, so the finished event can't be missed.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                     }),
                     &loaded_);
    webkit_web_view_load_html(view_, kRecordingPage, "about:blank");
    // Both are needed before a pinch: the loaded page has its listeners, and a realized widget has
    // the GdkWindow that the event must name.
    ASSERT_TRUE(spin_until([&] { return loaded_ && gtk_widget_get_realized(GTK_WIDGET(view_)); }));
  }

  void TearDown() override { gtk_widget_destroy(window_); }

  void pinch(GdkTouchpadGesturePhase phase, double scale) {
    GdkEvent* event = gdk_event_new(GDK_TOUCHPAD_PINCH);
    // The event owns a reference to its window, which `gdk_event_free` drops, so one is taken
    // here.
    event->touchpad_pinch.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view_))));
    event->touchpad_pinch.send_event = TRUE;
    event->touchpad_pinch.phase = phase;
    event->touchpad_pinch.n_fingers = 2;
    // With no body margin, 120,80 falls inside the 400 by 300 pad, so the page should report these
    // same coordinates and the target `pad`.
    event->touchpad_pinch.x = 120;
    event->touchpad_pinch.y = 80;
    event->touchpad_pinch.scale = scale;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_widget_event(GTK_WIDGET(view_), event);
    gdk_event_free(event);
  }

  // The page's record of the gestures, one line each.
  std::string recorded() {
    struct Answer {
      bool done = false;
      std::string text;
    } answer;
    webkit_web_view_evaluate_javascript(
        view_, "window.gestures.join('\\n')", -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Answer*>(data);
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
            char* text = jsc_value_to_string(value);
            out->text = text;
            g_free(text);
            g_object_unref(value);
          }
          // Set even when the script gives no value, so the wait ends and the text stays empty.
          out->done = true;
        },
        &answer);
    spin_until([&] { return answer.done; });
    return answer.text;
  }

  // The record once it holds the given number of lines (or what it holds at the limit).
  std::string recorded_once(int lines) {
    std::string text;
    spin_until([&] {
      text = recorded();
      // Lines are joined without a trailing newline: three records hold two newlines, and 2 + 1 =
      // 3. Empty text would also count as one line, hence the second check.
      return std::count(text.begin(), text.end(), '\n') + 1 >= lines && !text.empty();
    });
    return text;
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
};

TEST_F(TouchpadPinch, ReachesThePageAsGestureEventsWithoutZoomingTheView) {
  pinch(GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1.0);
  pinch(GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, 1.5);
  pinch(GDK_TOUCHPAD_GESTURE_PHASE_END, 1.5);
  const std::string expected =
      "gesturestart 1 120 80 pad\n"
      "gesturechange 1.5 120 80 pad\n"
      "gestureend 1.5 120 80 pad";
  EXPECT_EQ(recorded_once(3), expected);
  // Read after the page has reported all three events, so the pinch has already been handled.
  EXPECT_EQ(webkit_web_view_get_zoom_level(view_), 1.0);
}

// A cancel arrives as `gestureend` with the cancel's own scale, 0.8, and no `gesturechange` before
// it.
TEST_F(TouchpadPinch, ACancelledPinchEnds) {
  pinch(GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1.0);
  pinch(GDK_TOUCHPAD_GESTURE_PHASE_CANCEL, 0.8);
  EXPECT_EQ(recorded_once(2), "gesturestart 1 120 80 pad\ngestureend 0.8 120 80 pad");
}

}  // namespace
}  // namespace ramifex::testing

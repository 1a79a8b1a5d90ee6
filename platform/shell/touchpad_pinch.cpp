#include "platform/shell/touchpad_pinch.hpp"

#include <gtk/gtk.h>

namespace ramifex::shell {
namespace {

// The values travel as the function's arguments, never as script text.
constexpr const char* kDispatchGesture = R"js(
const target = document.elementFromPoint(x, y) || document.documentElement;
const event = new Event(type, { bubbles: true, cancelable: true });
Object.defineProperties(event, {
  scale: { value: scale },
  clientX: { value: x },
  clientY: { value: y },
});
target.dispatchEvent(event);
)js";

const char* gesture_type(GdkTouchpadGesturePhase phase) {
  switch (phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
      return "gesturestart";
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
      return "gesturechange";
    case GDK_TOUCHPAD_GESTURE_PHASE_END:
    case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL:
      return "gestureend";
  }
  return nullptr;
}

void dispatch_gesture(WebKitWebView* view, const char* type, double scale, double x, double y) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "type", "s", type);
  g_variant_dict_insert(&arguments, "scale", "d", scale);
  g_variant_dict_insert(&arguments, "x", "d", x);
  g_variant_dict_insert(&arguments, "y", "d", y);
  webkit_web_view_call_async_javascript_function(view, kDispatchGesture, -1, g_variant_dict_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

// Connected before WebKit's own handler of "event", which would zoom the page; answering
// TRUE ends the emission there.
gboolean on_event(GtkWidget* widget, GdkEvent* event, gpointer) {
  if (event->type != GDK_TOUCHPAD_PINCH) return FALSE;
  const GdkEventTouchpadPinch& pinch = event->touchpad_pinch;
  if (const char* type = gesture_type(static_cast<GdkTouchpadGesturePhase>(pinch.phase))) {
    dispatch_gesture(WEBKIT_WEB_VIEW(widget), type, pinch.scale, pinch.x, pinch.y);
  }
  return TRUE;
}

}  // namespace

void install_touchpad_pinch(WebKitWebView* view) {
  gtk_widget_add_events(GTK_WIDGET(view), GDK_TOUCHPAD_GESTURE_MASK);
  g_signal_connect(view, "event", G_CALLBACK(on_event), nullptr);
}

}  // namespace ramifex::shell

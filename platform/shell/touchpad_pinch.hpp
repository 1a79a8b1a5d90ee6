// Touchpad pinches on the web view. Left to WebKit, a pinch zooms the whole page; the canvas
// wants it as its own zoom. So the view's pinch events are taken from WebKit and reach the
// page as the DOM events "gesturestart", "gesturechange" and "gestureend" (bubbling,
// cancelable) at the element under the fingers, each with `scale` (relative to the pinch's
// start) and `clientX`, `clientY` in CSS pixels. A cancelled pinch ends with "gestureend".
#pragma once

#include <webkit2/webkit2.h>

namespace ramifex::shell {

void install_touchpad_pinch(WebKitWebView* view);

}  // namespace ramifex::shell

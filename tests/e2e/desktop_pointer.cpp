/*
 * Sends made-up motion, button and key events through XTEST, so that programs on the display take
 * them as input from the desktop. Each action ends in XSync, which returns once the server has
 * handled the requests, though a program may still have the events to read. Without a display the
 * actions do nothing. `page_origin` pairs one such move with a listener in the page.
 */
#include "tests/e2e/desktop_pointer.hpp"

// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <utility>

#include "tests/e2e/e2e_session.hpp"

namespace ramifex::testing {

DesktopPointer::DesktopPointer() : display_(XOpenDisplay(nullptr)) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!display_) ADD_FAILURE() << "no X display";
  else if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) ADD_FAILURE() << "no XTEST on the display";
}

DesktopPointer::~DesktopPointer() {
  if (!display_) return;
  release();
  XCloseDisplay(display_);
}

void DesktopPointer::move_to(int x, int y) {
  if (!display_) return;
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XSync(display_, False);
}

void DesktopPointer::press() {
  if (!display_) return;
  pressed_ = true;
  XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
  XSync(display_, False);
}

void DesktopPointer::release() {
  // Clears the flag as it reads it, so the destructor can call this after a test's own release
  // without sending a second one.
  if (!display_ || !std::exchange(pressed_, false)) return;
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XSync(display_, False);
}

void DesktopPointer::wheel(int notches, bool control) {
  if (!display_) return;
  const KeyCode control_key = XKeysymToKeycode(display_, XK_Control_L);
  if (control) XTestFakeKeyEvent(display_, control_key, True, CurrentTime);
  // -3 gives three pairs of Button5; 0 picks Button5 too, but the loop then sends nothing.
  const unsigned button = notches > 0 ? Button4 : Button5;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
  }
  if (control) XTestFakeKeyEvent(display_, control_key, False, CurrentTime);
  XSync(display_, False);
}

Point page_origin(AppDriver& app, DesktopPointer& pointer) {
  pointer.move_to(kOffScreenCorner.x, kOffScreenCorner.y);  // off the window, so that the move below is a move
  app.run(R"js(
    window.__pointer = null;
    const seen = (event) => {
      if (event.clientX < 0 || event.clientY < 0 || event.clientX >= innerWidth || event.clientY >= innerHeight) return;
      window.__pointer = [event.clientX, event.clientY];
      removeEventListener("mousemove", seen);
    };
    addEventListener("mousemove", seen);
  )js");
  // Moves only after the listener is in place, or the page could miss the one event it waits for.
  pointer.move_to(600, 400);
  nlohmann::json seen = app.wait_for("return window.__pointer;");
  if (!seen.is_array()) return {0, 0};
  // If the page saw (590, 370), its corner lies at (10, 30) on the screen.
  return {600 - seen[0].get<int>(), 400 - seen[1].get<int>()};
}

}  // namespace ramifex::testing

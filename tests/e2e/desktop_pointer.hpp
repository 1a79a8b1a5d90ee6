// The desktop's own pointer, moved and pressed through the X server's test extension, so
// that the programs under it see the same events a hand on a mouse would give them.
#pragma once

struct _XDisplay;

namespace ramifex::testing {

class AppDriver;

struct Point {
  int x;
  int y;
};

// The screen's far corner, outside every window the tests show.
inline constexpr Point kOffScreenCorner{1919, 1079};

class DesktopPointer {
 public:
  DesktopPointer();
  // Lets go of a button still held, so that a failed test leaves no drag behind.
  ~DesktopPointer();
  DesktopPointer(const DesktopPointer&) = delete;
  DesktopPointer& operator=(const DesktopPointer&) = delete;

  // Screen coordinates.
  void move_to(int x, int y);
  void press();
  void release();
  // One notch of a mouse wheel (X buttons 4 and 5), away from the user when `notches` is
  // positive, one press per notch, with Control held down when `control` is true.
  void wheel(int notches, bool control);

 private:
  _XDisplay* display_ = nullptr;
  bool pressed_ = false;
};

// Where the page's top-left corner lies on the screen: the pointer moved over the page, and
// the page tells where it saw it. Leaves the pointer over the page.
Point page_origin(AppDriver& app, DesktopPointer& pointer);

}  // namespace ramifex::testing

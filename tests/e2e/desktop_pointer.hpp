// The desktop's own pointer, moved and pressed through the X server's test extension, so
// that the programs under it see the same events a hand on a mouse would give them.
#pragma once

struct _XDisplay;

namespace ramifex::testing {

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

 private:
  _XDisplay* display_ = nullptr;
  bool pressed_ = false;
};

}  // namespace ramifex::testing

#pragma once
// A gate that a test opens once: whatever waits on it (a server script, a scripted backend)
// goes on from then on.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ramifex::testing {

class Gate {
 public:
  void open();
  // True once opened; false when the time is up first.
  bool wait_for(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable opened_changed_;
  bool opened_ = false;
};

}  // namespace ramifex::testing

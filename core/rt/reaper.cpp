#include "core/rt/reaper.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/rt/task.hpp"

namespace ramifex::rt {

namespace {

constexpr auto kReapInterval = std::chrono::milliseconds(20);

class Reaper {
 public:
  void add(pid_t pid) {
    std::lock_guard lock(mutex_);
    pending_.push_back(pid);
    if (!running_) {
      try {
        std::thread([this] { run(); }).detach();
        running_ = true;
      } catch (const std::system_error&) {
        // No thread now: the pid stays queued and the next child dropped tries again.
      }
    }
    changed_.notify_one();
  }

 private:
  void run() {
    set_current_thread_name("child-reaper");
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return !pending_.empty(); });
      std::erase_if(pending_, [](pid_t pid) {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        // Ended (reaped now), or no child of ours any more: either way nothing is left to do.
        return result == pid || (result < 0 && errno != EINTR);
      });
      if (!pending_.empty()) changed_.wait_for(lock, kReapInterval);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<pid_t> pending_;
  bool running_ = false;
};

Reaper& reaper() {
  // Never destroyed: its thread runs until the process ends.
  static Reaper* const instance = new Reaper();
  return *instance;
}

}  // namespace

void reap_in_background(pid_t pid) { reaper().add(pid); }

}  // namespace ramifex::rt

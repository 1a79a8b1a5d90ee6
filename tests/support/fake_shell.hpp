#pragma once
// A recording application handle for tests of the application's logic without GTK: an ordered
// log of what reached the page and the window, the exit protocol of the real shell (a request
// may be prevented; once an exit has begun later ones change nothing), and a loop of posted
// work that the test runs.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"

namespace ramifex::testing {

struct ShellEntry {
  std::string kind;  // "emit", "title", "exit-request"
  std::string name;  // the event name; empty for the others
  std::string text;  // the payload's JSON text, the title, or the code ("none" when absent)
  bool operator==(const ShellEntry&) const = default;
};

class FakeShell final : public app::AppHandle {
 public:
  void emit(std::string_view event, std::string_view payload_json) override;
  void set_main_window_title(std::string title) override;
  // Logged, then handled on the test's loop as the shell does.
  void request_exit(std::optional<std::int32_t> code) override;
  app::StateRegistry& state() override { return registry_; }
  void post(std::function<void()> work) override;

  // As the shell's hooks: true prevents the exit; `on_exit` is the exit's last work.
  std::function<bool(std::optional<std::int32_t>)> on_exit_requested;
  std::function<void()> on_exit;

  // Runs posted work (exit requests among it) until none is left.
  void run_posted();
  // Runs posted work as it arrives until an exit has ended; false when `limit` passes first.
  bool run_until_exit(std::chrono::milliseconds limit);

  std::vector<ShellEntry> log() const;
  std::vector<ShellEntry> emitted(std::string_view event) const;
  std::optional<std::string> last_title() const;
  // The code the exit ended with, once it has ended.
  std::optional<std::int32_t> exit_code() const;

 private:
  void record(ShellEntry entry);
  void handle_exit_request(std::optional<std::int32_t> code);

  app::StateRegistry registry_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<ShellEntry> log_;
  std::deque<std::function<void()>> work_;
  bool exiting_ = false;
  std::optional<std::int32_t> exit_code_;
};

}  // namespace ramifex::testing

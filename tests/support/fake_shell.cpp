/*
 * Logs what the application sends to its shell and queues posted work, which runs on the thread
 * that calls run_posted() or run_until_exit(). An exit request is logged at once but handled as
 * posted work, where on_exit_requested may refuse it before on_exit runs. The mutex guards the
 * log, the queue and the exit state, and is released before hooks or work are called, so these can
 * use the shell again.
 */
#include "tests/support/fake_shell.hpp"

namespace ramifex::testing {

void FakeShell::record(ShellEntry entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

void FakeShell::emit(std::string_view event, std::string_view payload_json) {
  record({"emit", std::string(event), std::string(payload_json)});
}

void FakeShell::set_main_window_title(std::string title) { record({"title", "", std::move(title)}); }

void FakeShell::request_exit(std::optional<std::int32_t> code) {
  record({"exit-request", "", code ? std::to_string(*code) : "none"});
  post([this, code] { handle_exit_request(code); });
}

void FakeShell::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  posted_.notify_all();
}

void FakeShell::handle_exit_request(std::optional<std::int32_t> code) {
  {
    std::lock_guard lock(mutex_);
    if (exiting_) return;
  }
  if (on_exit_requested && on_exit_requested(code)) return;
  {
    std::lock_guard lock(mutex_);
    // Set only once the hook has let the exit through, so a prevented request leaves later ones
    // open.
    exiting_ = true;
  }
  if (on_exit) on_exit();
  std::lock_guard lock(mutex_);
  // Stored after on_exit, since run_until_exit() takes a code as the sign that the exit has ended.
  // A request without a code ends with 0.
  exit_code_ = code.value_or(0);
}

void FakeShell::run_posted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (work_.empty()) return;
      work = std::move(work_.front());
      work_.pop_front();
    }
    // Work posted from here joins the back of the queue and still runs in this same call.
    work();
  }
}

bool FakeShell::run_until_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    run_posted();
    std::unique_lock lock(mutex_);
    if (exit_code_) return true;
    // The predicate also catches work posted since run_posted() returned. The limit bounds this
    // wait, not the running work.
    if (!posted_.wait_until(lock, deadline, [&] { return !work_.empty(); })) return false;
  }
}

std::vector<ShellEntry> FakeShell::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<ShellEntry> FakeShell::emitted(std::string_view event) const {
  std::vector<ShellEntry> out;
  for (auto& entry : log()) {
    if (entry.kind == "emit" && entry.name == event) out.push_back(entry);
  }
  return out;
}

std::optional<std::string> FakeShell::last_title() const {
  std::optional<std::string> title;
  for (auto& entry : log()) {
    if (entry.kind == "title") title = entry.text;
  }
  return title;
}

std::optional<std::int32_t> FakeShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

}  // namespace ramifex::testing

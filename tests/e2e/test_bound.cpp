/*
 * Ends the whole process when a test, or a suite's set-up or tear-down, outlasts a fixed bound,
 * and reports where it hung. Test events restart a deadline that a watcher thread sleeps on.
 * Meanwhile the tests record their latest step and the output files of running applications in one
 * process-wide record, which the watcher prints before exiting. Where both locks are held, the
 * bound's own is taken before the record's.
 */
#include "tests/e2e/test_bound.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {
namespace {

using Clock = std::chrono::steady_clock;

// What the report tells, written by the test's thread and read by the watch's.
struct Progress {
  std::mutex mutex;
  std::string step = "none yet";
  Clock::time_point step_at = Clock::now();
  // A multiset, so a path watched twice stays listed until it is forgotten twice.
  std::multiset<std::filesystem::path> outputs;
};

Progress& progress() {
  static Progress shared;
  return shared;
}

long seconds_since(Clock::time_point then) {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - then).count();
}

}  // namespace

void note_step(std::string step) {
  std::lock_guard lock(progress().mutex);
  progress().step = std::move(step);
  progress().step_at = Clock::now();
}

void watch_output(const std::filesystem::path& output) {
  std::lock_guard lock(progress().mutex);
  progress().outputs.insert(output);
}

void forget_output(const std::filesystem::path& output) {
  std::lock_guard lock(progress().mutex);
  if (auto found = progress().outputs.find(output); found != progress().outputs.end()) progress().outputs.erase(found);
}

struct TestBound::State {
  std::chrono::milliseconds bound;
  std::mutex mutex;
  std::condition_variable changed;
  std::string what;  // the test or the suite's set-up or tear-down the bound runs for
  Clock::time_point deadline = Clock::time_point::max();
  bool stopping = false;
  std::thread watcher;
};

TestBound::TestBound(std::chrono::milliseconds bound) : state_(std::make_unique<State>()) {
  state_->bound = bound;
  state_->watcher = std::thread([this] { watch(); });
}

TestBound::~TestBound() {
  {
    // Set under the lock so the watcher cannot miss it between its check and its wait; released
    // before the join, since the watcher needs the lock to wake.
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->watcher.join();
}

void TestBound::OnTestSuiteStart(const ::testing::TestSuite& suite) {
  begin(std::string(suite.name()) + "'s set-up");
}

void TestBound::OnTestStart(const ::testing::TestInfo& test) {
  begin(std::string(test.test_suite_name()) + "." + test.name());
}

void TestBound::OnTestEnd(const ::testing::TestInfo& test) {
  // Gives the suite's tear-down, or the gap before the next test, a full bound of its own.
  begin(std::string("what follows ") + test.test_suite_name() + "." + test.name());
}

void TestBound::OnTestSuiteEnd(const ::testing::TestSuite&) {
  std::lock_guard lock(state_->mutex);
  // Needs no notify: the watcher wakes at the old deadline, finds the new one far off and waits
  // again.
  state_->deadline = Clock::time_point::max();
}

void TestBound::begin(std::string what) {
  note_step("none yet");
  std::lock_guard lock(state_->mutex);
  state_->what = std::move(what);
  state_->deadline = Clock::now() + state_->bound;
  state_->changed.notify_all();
}

void TestBound::watch() {
  std::unique_lock lock(state_->mutex);
  while (!state_->stopping) {
    if (Clock::now() < state_->deadline) {
      // Returns on a notify, a timeout or a spurious wake, so the loop checks both conditions
      // afresh.
      state_->changed.wait_until(lock, state_->deadline);
      continue;
    }
    std::fflush(stdout);
    std::lock_guard progress_lock(progress().mutex);
    std::cerr << "\n*** " << state_->what << " ran past its bound of "
              << std::chrono::duration_cast<std::chrono::seconds>(state_->bound).count() << " s\n"
              << "*** its last step, " << seconds_since(progress().step_at) << " s ago: " << progress().step << "\n";
    for (const auto& output : progress().outputs) {
      std::cerr << "--- output of the application still running (" << output.string() << ") ---\n"
                << read_file(output) << "--- end of its output ---\n";
    }
    std::cerr << std::flush;
    // Skips destructors and exit handlers, which could block on the stuck test; hence the flushes
    // by hand above.
    std::_Exit(EXIT_FAILURE);
  }
}

}  // namespace ramifex::testing

/*
 * Turns each sink operation into a SinkCall and appends it to one list under mutex_, so calls from
 * several threads land in a single order. The overrides build their entry with call_of and pass it
 * to record, which wakes the waiting tests; the reading methods take the same mutex.
 * canvas_changed also runs the test's hook first.
 */
#include "tests/support/recording_sink.hpp"

#include <algorithm>

namespace ramifex::testing {

RecordingSink::RecordingSink(engine::SharedCanvas canvas) : canvas_(std::move(canvas)) {}

namespace {

SinkCall call_of(std::string op, std::string_view thread_id = {}, std::string_view text = {}) {
  SinkCall call;
  call.op = std::move(op);
  call.thread_id = thread_id;
  call.text = text;
  return call;
}

}  // namespace

void RecordingSink::record(SinkCall call) {
  // Has to be asked on the calling thread, as the answer is about that thread. Without a canvas
  // the flag stays false.
  call.canvas_locked = canvas_ && canvas_->held_by_this_thread();
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
  // Several threads may be waiting for different operations, so all of them are woken to check
  // their own count.
  arrived_.notify_all();
}

void RecordingSink::turn_delta(std::string_view thread_id, std::string_view text) {
  record(call_of("turn_delta", thread_id, text));
}

void RecordingSink::turn_reset(std::string_view thread_id) {
  record(call_of("turn_reset", thread_id));
}

void RecordingSink::turn_activity(std::string_view thread_id, std::string_view status) {
  record(call_of("turn_activity", thread_id, status));
}

void RecordingSink::turn_done(std::string_view thread_id, std::string_view message_id) {
  record(call_of("turn_done", thread_id, message_id));
}

void RecordingSink::turn_error(std::string_view thread_id, std::string_view message) {
  record(call_of("turn_error", thread_id, message));
}

void RecordingSink::canvas_changed(const model::Canvas& canvas) {
  std::function<void(const model::Canvas&)> hook;
  {
    // The hook is copied out and run with mutex_ released, so it can call ops() or calls() on this
    // sink without a deadlock.
    std::lock_guard lock(mutex_);
    hook = canvas_hook_;
  }
  if (hook) hook(canvas);
  // Recorded after the hook, so a test woken by this call knows that the hook has already run for
  // it.
  record(call_of("canvas_changed"));
}

void RecordingSink::rename_settled(const engine::RenameOutcome& outcome) {
  SinkCall call = call_of("rename_settled");
  call.rename = outcome;
  record(std::move(call));
}

void RecordingSink::notice(std::string_view text) { record(call_of("notice", {}, text)); }

void RecordingSink::focus_thread(std::string_view thread_id) {
  record(call_of("focus_thread", thread_id));
}

void RecordingSink::on_canvas_changed(std::function<void(const model::Canvas&)> hook) {
  std::lock_guard lock(mutex_);
  canvas_hook_ = std::move(hook);
}

std::vector<SinkCall> RecordingSink::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, which the caller can walk while other threads go on recording.
  return calls_;
}

std::vector<std::string> RecordingSink::ops() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ops;
  for (const SinkCall& call : calls_) ops.push_back(call.op);
  return ops;
}

bool RecordingSink::wait_for(std::string_view op, std::size_t count,
                             std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Counts the whole history, not just calls made since the wait began: with two "notice" calls
  // recorded, a count of 2 returns at once and 3 waits for one more.
  return arrived_.wait_for(lock, limit, [&] {
    return static_cast<std::size_t>(std::ranges::count(calls_, op, &SinkCall::op)) >= count;
  });
}

}  // namespace ramifex::testing

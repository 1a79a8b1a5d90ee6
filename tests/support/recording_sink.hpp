#pragma once
// An event sink for engine tests: keeps every call in order, with whether the calling thread
// held the canvas mutex at that moment, and lets a test wait for a call to arrive.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/engine/event_sink.hpp"

namespace ramifex::testing {

struct SinkCall {
  std::string op;         // "turn_delta", "turn_reset", ... as the operation is named
  std::string thread_id;  // empty for calls without one
  std::string text;       // the delta, status, message id, error, notice; empty otherwise
  std::optional<engine::RenameOutcome> rename;
  bool canvas_locked = false;
  bool operator==(const SinkCall&) const = default;
};

class RecordingSink : public engine::EventSink {
 public:
  // With a canvas, each call notes whether its thread held that canvas's mutex.
  explicit RecordingSink(engine::SharedCanvas canvas = nullptr);

  void turn_delta(std::string_view thread_id, std::string_view text) override;
  void turn_reset(std::string_view thread_id) override;
  void turn_activity(std::string_view thread_id, std::string_view status) override;
  void turn_done(std::string_view thread_id, std::string_view message_id) override;
  void turn_error(std::string_view thread_id, std::string_view message) override;
  void canvas_changed(const model::Canvas& canvas) override;
  void rename_settled(const engine::RenameOutcome& outcome) override;
  void notice(std::string_view text) override;
  void focus_thread(std::string_view thread_id) override;

  // Runs on every canvas_changed, with the canvas the caller has locked.
  void on_canvas_changed(std::function<void(const model::Canvas&)> hook);

  std::vector<SinkCall> calls() const;
  // The operation names in call order.
  std::vector<std::string> ops() const;
  // Waits until `count` calls of the operation have arrived; false after the limit.
  bool wait_for(std::string_view op, std::size_t count = 1,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

 private:
  void record(SinkCall call);

  engine::SharedCanvas canvas_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<SinkCall> calls_;
  std::function<void(const model::Canvas&)> canvas_hook_;
};

}  // namespace ramifex::testing

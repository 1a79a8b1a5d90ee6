#pragma once
// The engine's only way to reach the page. The application implements it; every operation
// returns at once, never fails, and never takes the engine's canvas mutex (several are called
// while the caller holds it).
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "core/model/canvas.hpp"

namespace ramifex::engine {

// How a rename that waited for running work ended.
struct RenameOutcome {
  struct Moved {
    std::filesystem::path previous;
    std::filesystem::path current;
    bool operator==(const Moved&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };

  std::variant<Moved, Failed> value;
  bool operator==(const RenameOutcome&) const = default;
};

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Streamed text to append to the reply that the page shows.
  virtual void turn_delta(std::string_view thread_id, std::string_view text) = 0;
  // The text streamed so far for that reply is void.
  virtual void turn_reset(std::string_view thread_id) = 0;
  // A status line for that reply.
  virtual void turn_activity(std::string_view thread_id, std::string_view status) = 0;
  // The reply was stored as that message. Called under the canvas mutex.
  virtual void turn_done(std::string_view thread_id, std::string_view message_id) = 0;
  // The reply failed, or storing it failed. Called under the canvas mutex.
  virtual void turn_error(std::string_view thread_id, std::string_view message) = 0;
  // The canvas changed; the caller holds the canvas mutex and passes the locked canvas.
  virtual void canvas_changed(const model::Canvas& canvas) = 0;
  // A rename that waited for running work was applied or failed. Called under the canvas mutex.
  virtual void rename_settled(const RenameOutcome& outcome) = 0;
  // A notice for the user.
  virtual void notice(std::string_view text) = 0;
  // Bring that thread into view.
  virtual void focus_thread(std::string_view thread_id) = 0;
};

}  // namespace ramifex::engine

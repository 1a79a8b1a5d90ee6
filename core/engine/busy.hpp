#pragma once
// Which threads are replying, and how to stop them: the busy mark of a running reply (given
// back exactly once), cancelling one reply, and the questions asked before a canvas closes or
// moves (running replies, files still being read, whether the canvas is idle).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/model/core_error.hpp"

namespace ramifex::engine {

inline constexpr std::string_view kStillReplying = "This thread is still replying.";

// Proof that a thread's reply runs. Releasing it (explicitly, or by dropping a guard that was
// never released) removes the thread from the busy map and cancels the reply's token.
class BusyGuard {
 public:
  BusyGuard(std::string thread_id, SharedBusyMap busy_map);
  BusyGuard(BusyGuard&& other) noexcept = default;
  BusyGuard& operator=(BusyGuard&&) = delete;
  BusyGuard(const BusyGuard&) = delete;
  ~BusyGuard();

  const std::string& thread_id() const { return thread_id_; }

 private:
  friend void release_busy_guard(BusyGuard guard);
  void release();

  std::string thread_id_;
  SharedBusyMap busy_map_;  // empty once released
};

struct BusyMark {
  BusyGuard guard;
  rt::CancelToken token;  // the reply token; the busy map keeps a copy
};

using BusyLock = Access<BusyMap, Guarded<BusyMap>::Lock>;

// Marks the thread busy with a fresh reply token, or "This thread is still replying.".
std::expected<BusyMark, model::CoreError> acquire_busy_guard(const Engine& engine,
                                                             std::string_view thread_id);
// Gives the mark back: the thread leaves the busy map and its token is cancelled.
void release_busy_guard(BusyGuard guard);
// Cancels the thread's running reply, if any. The thread stays busy until its reply ends.
void cancel_turn(const Engine& engine, std::string_view thread_id);
// The ids of the threads with a running reply, in ascending byte order.
std::vector<std::string> running_threads(const Engine& engine);
// The number of files still being read into the canvas.
std::uint64_t import_count(const Engine& engine);
// When no reply runs and no file is read: the busy map's lock, still held, so that no reply
// can start while the caller works. Otherwise nothing.
std::optional<BusyLock> canvas_is_idle(Guarded<BusyMap>& busy_map, Guarded<ImportMap>& import_map);

}  // namespace ramifex::engine

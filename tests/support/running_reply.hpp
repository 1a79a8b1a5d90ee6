#pragma once
// Runs one provider reply on a thread of its own and reads its channel the way the engine
// does, so tests can see every event, stop early, and check what would have been stored.
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/provider.hpp"

namespace ramifex::engine {
// Readable failure messages for reply events.
void PrintTo(const StreamEvent& event, std::ostream* out);
}  // namespace ramifex::engine

namespace ramifex::testing {

class RunningReply {
 public:
  // `start` packages the reply for the given sender (start_reply, or a routine of its own).
  explicit RunningReply(const std::function<engine::ReplyBody(engine::ReplySender)>& start);
  RunningReply(engine::Provider& provider, engine::TurnRequest request,
               rt::CancelToken token = {});
  ~RunningReply();
  RunningReply(const RunningReply&) = delete;
  RunningReply& operator=(const RunningReply&) = delete;

  // The next event; none once the channel has closed. A wait past the limit fails the test.
  std::optional<engine::StreamEvent> next(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Every event until the channel closes.
  std::vector<engine::StreamEvent> rest(std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  RunningReply(rt::Channel<engine::StreamEvent> channel,
               const std::function<engine::ReplyBody(engine::ReplySender)>& start);

  engine::ReplyReceiver receiver_;
  std::thread thread_;
};

// The reply text the engine would store: deltas appended, emptied at each reset, up to the
// first finishing event.
std::string stored_text(const std::vector<engine::StreamEvent>& events);

// The first finishing event, if any.
std::optional<engine::StreamEvent> finishing_event(const std::vector<engine::StreamEvent>& events);

}  // namespace ramifex::testing

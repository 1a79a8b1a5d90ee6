/*
 * Runs a reply body on its own thread while the test reads events from the receiving end of the
 * channel. The public constructors lead to the private one, which splits the channel, and rest is
 * a loop over next. The free functions reduce a collected list to its text or its finishing event.
 */
#include "tests/support/running_reply.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace ramifex::engine {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StreamEvent. Usage of 10 and 5 tokens without a cost prints as Done{10, 5}.
void PrintTo(const StreamEvent& event, std::ostream* out) {
  struct Printer {
    std::ostream* out;
    void operator()(const StreamEvent::Done& done) const {
      *out << "Done";
      if (done.usage) {
        *out << "{" << done.usage->input_tokens << ", " << done.usage->output_tokens;
        if (done.usage->cost_usd) *out << ", $" << *done.usage->cost_usd;
        *out << "}";
      }
    }
    void operator()(const StreamEvent::Delta& delta) const { *out << "Delta(" << delta.text << ")"; }
    void operator()(const StreamEvent::Reset&) const { *out << "Reset"; }
    void operator()(const StreamEvent::Activity& activity) const { *out << "Activity(" << activity.text << ")"; }
    void operator()(const StreamEvent::Cancelled&) const { *out << "Cancelled"; }
    void operator()(const StreamEvent::Error& error) const { *out << "Error(" << error.message << ")"; }
  };
  std::visit(Printer{out}, event.value);
}

}  // namespace ramifex::engine

namespace ramifex::testing {
RunningReply::RunningReply(const std::function<engine::ReplyBody(engine::ReplySender)>& start)
    : RunningReply(engine::make_reply_channel(), start) {}

RunningReply::RunningReply(rt::Channel<engine::StreamEvent> channel,
                           const std::function<engine::ReplyBody(engine::ReplySender)>& start)
    : receiver_(std::move(channel.receiver)) {
  // `start` runs on the constructing thread; only the body it returns runs on the new one, where
  // an escaping exception would end the program.
  engine::ReplyBody body = start(std::move(channel.sender));
  thread_ = std::thread([body = std::move(body)]() mutable { body(); });
}

RunningReply::RunningReply(engine::Provider& provider, engine::TurnRequest request,
                           rt::CancelToken token)
    : RunningReply([&](engine::ReplySender sender) {
        // Capturing the parameters by reference works because the delegated constructor calls this
        // before it returns.
        return provider.start_reply(std::move(request), std::move(sender), token);
      }) {}

RunningReply::~RunningReply() {
  // Closed before the join, so that a body still sending is not left waiting for a reader that no
  // longer reads.
  receiver_.close();
  if (thread_.joinable()) thread_.join();
}

std::optional<engine::StreamEvent> RunningReply::next(std::chrono::milliseconds limit) {
  // The fresh token is never cancelled, so the wait ends with an event, a closed channel or the
  // limit.
  auto event = receiver_.recv_for(limit, rt::CancelToken());
  if (event) return std::move(*event);
  if (event.error() != rt::RecvError::Closed) ADD_FAILURE() << "no reply event in time";
  return std::nullopt;
}

// The limit starts anew for each event. A timeout also ends the list, and the events read so far
// are returned.
std::vector<engine::StreamEvent> RunningReply::rest(std::chrono::milliseconds limit) {
  std::vector<engine::StreamEvent> events;
  while (auto event = next(limit)) events.push_back(std::move(*event));
  return events;
}

std::string stored_text(const std::vector<engine::StreamEvent>& events) {
  std::string text;
  for (const engine::StreamEvent& event : events) {
    // Checked first, so whatever follows the finishing event is ignored. Delta "a", Reset, Delta
    // "b" and a finishing event give "b".
    if (event.finishes()) break;
    if (const auto* delta = std::get_if<engine::StreamEvent::Delta>(&event.value)) text += delta->text;
    if (std::holds_alternative<engine::StreamEvent::Reset>(event.value)) text.clear();
  }
  return text;
}

std::optional<engine::StreamEvent> finishing_event(const std::vector<engine::StreamEvent>& events) {
  for (const engine::StreamEvent& event : events) {
    if (event.finishes()) return event;
  }
  return std::nullopt;
}

}  // namespace ramifex::testing

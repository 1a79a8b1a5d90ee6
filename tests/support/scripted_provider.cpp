/*
 * Plays a list of steps as a provider's reply. start_reply notes the request and picks a script on
 * the calling thread, then returns a body that walks the steps wherever it is run. mutex_ guards
 * the requests and the script position, while the two counters are atomic because bodies may
 * overlap. A body refers back to the provider, which must therefore outlive it.
 */
#include "tests/support/scripted_provider.hpp"

#include <stdexcept>

namespace ramifex::testing {

using engine::StreamEvent;

ScriptStep delta(std::string text) { return {ScriptStep::Send{{StreamEvent::Delta{std::move(text)}}}}; }
ScriptStep reset() { return {ScriptStep::Send{{StreamEvent::Reset{}}}}; }
ScriptStep activity(std::string text) {
  return {ScriptStep::Send{{StreamEvent::Activity{std::move(text)}}}};
}
ScriptStep done() { return {ScriptStep::Send{{StreamEvent::Done{}}}}; }
ScriptStep done(model::TokenUsage usage) { return {ScriptStep::Send{{StreamEvent::Done{usage}}}}; }
ScriptStep error(std::string message) {
  return {ScriptStep::Send{{StreamEvent::Error{std::move(message)}}}};
}
ScriptStep cancelled() { return {ScriptStep::Send{{StreamEvent::Cancelled{}}}}; }
ScriptStep await_cancel(std::chrono::milliseconds limit) { return {ScriptStep::AwaitCancel{limit}}; }
ScriptStep throw_error(std::string what) { return {ScriptStep::Throw{std::move(what)}}; }
ScriptStep flood(std::size_t count, std::string text) {
  return {ScriptStep::Flood{count, std::move(text)}};
}
ScriptStep await_gate(rt::OneshotReceiver<> gate) { return {ScriptStep::AwaitGate{std::move(gate)}}; }

ScriptedProvider::ScriptedProvider(std::vector<ProviderScript> scripts, bool counts_usage)
    : scripts_(std::move(scripts)), counts_usage_(counts_usage) {}

ScriptedProvider::ScriptedProvider(ProviderScript script, bool counts_usage)
    : ScriptedProvider(std::vector<ProviderScript>{std::move(script)}, counts_usage) {}

ProviderScript ScriptedProvider::next_script() {
  std::lock_guard lock(mutex_);
  if (scripts_.empty()) return {};
  // Two scripts A and B are played as A, B, B and so on. The return copies the script, so each
  // reply has steps of its own.
  const ProviderScript& script = scripts_[std::min(next_, scripts_.size() - 1)];
  ++next_;
  return script;
}

std::vector<engine::TurnRequest> ScriptedProvider::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

engine::ReplyBody ScriptedProvider::start_reply(engine::TurnRequest request,
                                                engine::ReplySender sender, rt::CancelToken token) {
  {
    // The lock ends with this block because next_script takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  return [this, script = next_script(), sender = std::move(sender), token = std::move(token)]() mutable {
    // Counting in a destructor covers a body that a Throw step unwinds. On the normal path the
    // count rises only after sender.release().
    struct Finished {
      std::atomic<std::size_t>& count;
      ~Finished() { ++count; }
    } finished{finished_};
    auto send = [&](const StreamEvent& event) {
      // A send that is refused is not counted, and it does not stop the script: the remaining
      // steps still run.
      if (sender.send(event)) ++sent_;
    };
    // Steps run strictly in order. The last branch is AwaitGate, which waits with a fresh token,
    // so cancelling the reply does not cut it short, though 60 seconds will.
    for (ScriptStep& step : script) {
      std::visit(
          [&](auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, ScriptStep::Send>) {
              send(s.event);
            } else if constexpr (std::is_same_v<T, ScriptStep::AwaitCancel>) {
              token.wait_for(s.limit);
            } else if constexpr (std::is_same_v<T, ScriptStep::Throw>) {
              throw std::runtime_error(s.what);
            } else if constexpr (std::is_same_v<T, ScriptStep::Flood>) {
              const StreamEvent piece{StreamEvent::Delta{s.text}};
              for (std::size_t i = 0; i < s.count; ++i) send(piece);
            } else {
              (void)s.gate.wait_for(std::chrono::seconds(60), rt::CancelToken());
            }
          },
          step.value);
    }
    // Reached only when no step throws; after a Throw step the sender goes when the body itself is
    // destroyed.
    sender.release();
  };
}

}  // namespace ramifex::testing

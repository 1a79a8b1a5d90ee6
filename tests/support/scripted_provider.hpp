#pragma once
// A provider for engine tests that plays a script: events to send, waits on its token, a crash,
// a flood of deltas, a gate the test opens (never looking at the token meanwhile: a reply that
// ignores its cancellation until the test lets it go on). A script that simply ends
// ends the reply without a finishing event. It records every request it is given.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/engine/provider.hpp"
#include "core/rt/oneshot.hpp"

namespace ramifex::testing {

struct ScriptStep {
  struct Send {
    engine::StreamEvent event;
  };
  // Waits until the token is cancelled (or the limit passes), then goes on.
  struct AwaitCancel {
    std::chrono::milliseconds limit;
  };
  struct Throw {
    std::string what;
  };
  // `count` deltas of `text` each.
  struct Flood {
    std::size_t count;
    std::string text;
  };
  // Waits until the test opens the gate, whatever the token says.
  struct AwaitGate {
    rt::OneshotReceiver<> gate;
  };

  std::variant<Send, AwaitCancel, Throw, Flood, AwaitGate> value;
};
using ProviderScript = std::vector<ScriptStep>;

ScriptStep delta(std::string text);
ScriptStep reset();
ScriptStep activity(std::string text);
ScriptStep done();
ScriptStep done(model::TokenUsage usage);
ScriptStep error(std::string message);
ScriptStep cancelled();
ScriptStep await_cancel(std::chrono::milliseconds limit = std::chrono::seconds(60));
ScriptStep throw_error(std::string what);
ScriptStep flood(std::size_t count, std::string text = "x");
ScriptStep await_gate(rt::OneshotReceiver<> gate);

class ScriptedProvider : public engine::Provider {
 public:
  // Each reply plays the next script; the last one repeats.
  explicit ScriptedProvider(std::vector<ProviderScript> scripts, bool counts_usage = true);
  explicit ScriptedProvider(ProviderScript script, bool counts_usage = true);

  bool counts_usage() const override { return counts_usage_; }
  engine::ReplyBody start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                rt::CancelToken token) override;

  std::vector<engine::TurnRequest> requests() const;
  // Events the provider managed to hand to the channel.
  std::size_t sent() const { return sent_.load(); }
  // Replies whose body has returned (or thrown).
  std::size_t finished() const { return finished_.load(); }

 private:
  ProviderScript next_script();

  const std::vector<ProviderScript> scripts_;
  const bool counts_usage_;
  mutable std::mutex mutex_;
  std::size_t next_ = 0;
  std::vector<engine::TurnRequest> requests_;
  std::atomic<std::size_t> sent_{0};
  std::atomic<std::size_t> finished_{0};
};

}  // namespace ramifex::testing

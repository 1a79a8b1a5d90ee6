#pragma once
// The contract between the engine and every source of replies: what a provider receives for
// one reply, the events it sends back on the reply channel, and the registry in which the
// engine resolves "provider:model" references.
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/token_usage.hpp"
#include "core/model/turn.hpp"
#include "core/rt/cancel_token.hpp"
#include "core/rt/channel.hpp"

namespace ramifex::engine {

// What a provider receives for one reply; it owns the request.
struct TurnRequest {
  std::string session_key;  // the thread id, or "title-" and the thread id
  std::string model;        // the model id: the reference after its first ":"
  std::string system;       // the system prompt
  std::vector<model::Turn> turns;  // oldest first
  bool one_off = false;     // a title request: keep no session for it

  bool operator==(const TurnRequest&) const = default;
};

// One item of a reply channel. Done, Cancelled and Error finish a reply; the engine acts on
// the first finishing event and drops everything after it.
struct StreamEvent {
  struct Done {
    std::optional<model::TokenUsage> usage;  // absent when the provider reports none
    bool operator==(const Done&) const = default;
  };
  struct Delta {
    std::string text;
    bool operator==(const Delta&) const = default;
  };
  // The reply text so far is void; the reply starts again from the empty text.
  struct Reset {
    bool operator==(const Reset&) const = default;
  };
  // One line on what the provider is doing now; shown, never stored.
  struct Activity {
    std::string text;
    bool operator==(const Activity&) const = default;
  };
  // The provider stopped because its token was cancelled.
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  // The reply failed; the sentence is shown to the user as it is.
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };

  std::variant<Done, Delta, Reset, Activity, Cancelled, Error> value;

  bool finishes() const {
    return std::holds_alternative<Done>(value) || std::holds_alternative<Cancelled>(value) ||
           std::holds_alternative<Error>(value);
  }
  bool operator==(const StreamEvent&) const = default;
};

// One reply channel per reply: the engine keeps the receiver, the provider gets the sender.
// A send waits while 64 events are unread and fails once the engine has stopped listening;
// the channel closes for the engine when the provider's last sender is gone.
inline constexpr std::size_t kReplyChannelCapacity = 64;
using ReplySender = rt::Sender<StreamEvent>;
using ReplyReceiver = rt::Receiver<StreamEvent>;
rt::Channel<StreamEvent> make_reply_channel();

// The whole of one reply as one blocking body. start_reply only packages its arguments; the
// engine runs the body as a task of its own and learns the outcome only from the channel.
using ReplyBody = std::move_only_function<void()>;

// A source of replies. Shared by reference count; called from any thread.
class Provider {
 public:
  virtual ~Provider() = default;
  // Whether the engine adds the usage of this provider's replies to the thread's totals.
  virtual bool counts_usage() const = 0;
  // Called once per reply. The body sends its events in order, ends with one finishing
  // event (none after a cancellation is fine) and releases the sender when it returns.
  virtual ReplyBody start_reply(TurnRequest request, ReplySender sender,
                                rt::CancelToken token) = 0;
};

// The providers an open canvas may use, as the hub last saw them. Each id is in exactly one
// of the two maps.
struct ProviderRegistry {
  std::map<std::string, std::shared_ptr<Provider>> providers;  // can reply now
  std::map<std::string, std::string> unavailable;              // id -> the sentence to show
};

struct ResolvedModel {
  std::shared_ptr<Provider> provider;
  std::string model;  // everything after the first ":"
};

// Invalid model "{}": expected "provider:model"
std::string invalid_model_message(std::string_view reference);
// Unknown provider "{}" in model "{}"
std::string unknown_provider_message(std::string_view provider, std::string_view reference);

// Splits the reference at its first ":" and finds its provider: a provider listed as
// unavailable gives its sentence, one that can reply gives itself and the model id.
std::expected<ResolvedModel, std::string> resolve_model(const ProviderRegistry& registry,
                                                        std::string_view reference);

}  // namespace ramifex::engine

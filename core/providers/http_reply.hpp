#pragma once
// The reply routine every HTTP provider shares: send one request, read the response as an
// event stream, turn each event into reply events through the provider's handler, and end
// with the provider's error sentences when anything fails.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/engine/provider.hpp"
#include "core/providers/http_client.hpp"
#include "core/providers/provider_errors.hpp"
#include "core/rt/cancel_token.hpp"

namespace ramifex::providers {

// At most this much of a failed response's body is read; only its first sentence is shown.
inline constexpr std::size_t kMaxErrorBodyBytes = std::size_t{1} << 20;

// Turns one event's JSON into at most one reply event. Called on the client's I/O thread,
// once per event, in order; it owns the reply's state.
using ReplyEventHandler = std::function<std::optional<engine::StreamEvent>(const nlohmann::json&)>;

struct ReplyStream {
  std::string_view provider;  // the display name in error texts
  std::string api_key;        // only for masking; may be empty
  HttpRequest request;
  engine::ReplySender sender;
  rt::CancelToken token;
  ReplyEventHandler handler;
  ForbiddenMeans forbidden = ForbiddenMeans::RejectedKey;  // how a 403 is worded
};

// Runs one reply to its end. Every outcome reaches the engine as events or as the closing of
// the channel: a cancellation ends it without any further event.
void stream_http_reply(ReplyStream reply);

// Sends one error event, waiting for room, and releases the sender. A send nobody receives
// is ignored.
void send_stream_error(engine::ReplySender sender, std::string text);

}  // namespace ramifex::providers

#pragma once
// What a provider's reply stream is made of in tests: the engine's stream events a reply is
// expected to become, and the server-sent event text they are read from. The events have a
// namespace of their own because the scripted provider's steps share their names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/provider.hpp"

namespace ramifex::testing {

// One server-sent event with only a data line.
inline std::string sse(std::string_view json) { return "data: " + std::string(json) + "\n\n"; }

}  // namespace ramifex::testing

namespace ramifex::testing::events {

using engine::StreamEvent;

inline StreamEvent delta(std::string text) { return StreamEvent{StreamEvent::Delta{std::move(text)}}; }
inline StreamEvent activity(std::string text) { return StreamEvent{StreamEvent::Activity{std::move(text)}}; }
// The activity line of a reply that searches the web.
inline StreamEvent searching() { return activity("Searching the web…"); }
inline StreamEvent reset() { return StreamEvent{StreamEvent::Reset{}}; }
inline StreamEvent error(std::string message) { return StreamEvent{StreamEvent::Error{std::move(message)}}; }
inline StreamEvent done() { return StreamEvent{StreamEvent::Done{}}; }
inline StreamEvent done(model::TokenUsage usage) { return StreamEvent{StreamEvent::Done{usage}}; }
inline StreamEvent done(std::uint64_t in, std::uint64_t out, std::optional<double> cost = std::nullopt) {
  return done(model::TokenUsage{in, out, cost});
}

}  // namespace ramifex::testing::events

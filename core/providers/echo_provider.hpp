#pragma once
// A provider that answers without a network or a program, for debugging: it echoes the user's
// last message, or plays a fixed script of reply events with a pause before each. Always
// compiled; the provider list offers it only in builds with debug providers switched on.
#include <chrono>
#include <optional>
#include <vector>

#include "core/engine/provider.hpp"
#include "core/providers/provider_status.hpp"

namespace ramifex::providers {

// Whether this build offers the echo row in the provider list (the hub's debug switch).
#ifdef RAMIFEX_DEBUG_PROVIDERS
inline constexpr bool kDebugProvidersOn = true;
#else
inline constexpr bool kDebugProvidersOn = false;
#endif

inline constexpr std::string_view kEchoPrefix = "echo: ";
inline constexpr std::string_view kEchoModelRef = "echo:echo";
inline constexpr std::string_view kEchoModelLabel = "Echo";

class EchoProvider : public engine::Provider {
 public:
  // No script: echo the last user turn. With a script: its events, each after `delay`.
  explicit EchoProvider(std::optional<std::vector<engine::StreamEvent>> script = std::nullopt,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                        bool counts_usage = false);

  bool counts_usage() const override { return counts_usage_; }
  engine::ReplyBody start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                rt::CancelToken token) override;

 private:
  const std::optional<std::vector<engine::StreamEvent>> script_;
  const std::chrono::milliseconds delay_;
  const bool counts_usage_;
};

// What the echo sends for a request: "echo: ", the last user turn's text, and a bare done.
std::vector<engine::StreamEvent> echo_events(const engine::TurnRequest& request);

// The echo row as the hub lists it: ready, one model "echo:echo" labelled "Echo" without a
// context size, served by an echo provider without a script that does not count usage.
HubEntry echo_entry();

}  // namespace ramifex::providers

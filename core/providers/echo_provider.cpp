/*
 * Plays a list of reply events to the sender, either a fixed script or an echo built from the
 * request. The provider itself only packs copies into a reply body; the events are chosen and sent
 * when that body runs. Cancelling or a refused send ends the playback early.
 */
#include "core/providers/echo_provider.hpp"

#include <ranges>

namespace ramifex::providers {

using engine::StreamEvent;

// The delay counts only with a script. It tests script_, which is declared before delay_ and so is
// already set.
EchoProvider::EchoProvider(std::optional<std::vector<StreamEvent>> script,
                           std::chrono::milliseconds delay, bool counts_usage)
    : script_(std::move(script)), delay_(script_ ? delay : std::chrono::milliseconds(0)),
      counts_usage_(counts_usage) {}

// Searches from the newest turn back. User "hi" followed by an assistant turn gives "echo: ",
// "hi", Done; without a user turn the second delta is empty.
std::vector<StreamEvent> echo_events(const engine::TurnRequest& request) {
  std::string last_user;
  for (const model::Turn& turn : std::views::reverse(request.turns)) {
    if (const auto* user = std::get_if<model::Turn::User>(&turn.value)) {
      last_user = user->text;
      break;
    }
  }
  return {StreamEvent{StreamEvent::Delta{std::string(kEchoPrefix)}},
          StreamEvent{StreamEvent::Delta{std::move(last_user)}}, StreamEvent{StreamEvent::Done{}}};
}

engine::ReplyBody EchoProvider::start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                            rt::CancelToken token) {
  // Captures no pointer to the provider, so the body can outlive it. Running it moves the script's
  // events out, so it serves one run.
  return [script = script_, delay = delay_, request = std::move(request),
          sender = std::move(sender), token = std::move(token)]() mutable {
    std::vector<StreamEvent> events = script ? std::move(*script) : echo_events(request);
    for (StreamEvent& event : events) {
      // The pause watches the token: a cancelled reply sends nothing more.
      const bool stop = delay.count() > 0 ? token.wait_for(delay) : token.cancelled();
      if (stop || !sender.send(std::move(event))) break;
    }
    // Reached after a full playback and after an early stop alike.
    sender.release();
  };
}

HubEntry echo_entry() {
  ModelInfo echo{std::string(kEchoModelRef), std::string(kEchoModelLabel), std::nullopt};
  return HubEntry{new_provider_status("echo", ProviderState::Ready, "", {std::move(echo)}),
                  std::make_shared<EchoProvider>()};
}

}  // namespace ramifex::providers

/*
 * Runs a streamed reply against a "/responses" endpoint for OpenAI or OpenRouter. start_reply
 * returns a callable that builds the request and hands it to stream_http_reply, along with a
 * handler bound to a fresh ResponsesReplyState. That state receives the stream's events in order
 * and answers each with at most one reply event, remembering text, searches and refusals in
 * between. The closing event goes through finish, which decides between a refusal error and Done
 * with token counts, and for OpenRouter asks the provider for prices when the service reports no
 * cost.
 */
#include "core/providers/responses.hpp"

#include <nlohmann/json.hpp>

#include "core/providers/event_fields.hpp"
#include "core/providers/http_reply.hpp"
#include "core/providers/provider_errors.hpp"
#include "core/providers/reply_texts.hpp"
#include "core/providers/wire_body.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;

nlohmann::json web_search_tools(ResponsesFlavour flavour) {
  if (flavour == ResponsesFlavour::OpenRouter) {
    // The outer braces are array()'s own argument list, so the result is an array holding one tool
    // object.
    return nlohmann::json::array(
        {{{"parameters", {{"max_results", 5}}}, {"type", "openrouter:web_search"}}});
  }
  return nlohmann::json::array({{{"type", "web_search"}}});
}

}  // namespace

std::string_view responses_display_name(ResponsesFlavour flavour) {
  return flavour == ResponsesFlavour::OpenRouter ? kOpenRouterName : kOpenAiName;
}

HttpRequest responses_request(ResponsesFlavour flavour, std::string_view base_url,
                              std::string_view api_key, const engine::TurnRequest& request) {
  nlohmann::json body = {{"input", turn_messages(request.turns)},
                         {"instructions", request.system},
                         {"model", request.model},
                         {"store", false},
                         {"stream", true},
                         {"tools", web_search_tools(flavour)}};
  return HttpRequest{"POST",
                     std::string(base_url) + "/responses",
                     {{"authorization", "Bearer " + std::string(api_key)},
                      {"content-type", "application/json"}},
                     wire_json(body)};
}

std::optional<StreamEvent> ResponsesReplyState::handle(const nlohmann::json& event) {
  std::optional<std::string> type = string_at(event, {"type"});
  if (!type) return std::nullopt;

  if (*type == "response.output_text.delta") {
    std::optional<std::string> delta = string_at(event, {"delta"});
    // An empty delta must not set text_seen_, or finish would drop a refusal although no text was
    // shown.
    if (!delta || delta->empty()) return std::nullopt;
    text_seen_ = true;
    return StreamEvent{StreamEvent::Delta{std::move(*delta)}};
  }
  if (*type == "response.refusal.delta") {
    // Refusal text is only collected here; finish decides whether it is shown, once it is known if
    // ordinary text came.
    if (auto delta = string_at(event, {"delta"})) refusal_deltas_ += *delta;
    return std::nullopt;
  }
  if (*type == "response.refusal.done") {
    if (auto whole = string_at(event, {"refusal"})) refusal_done_ = std::move(whole);
    return std::nullopt;
  }
  if (*type == "response.output_item.added") {
    std::optional<std::string> item = string_at(event, {"item", "type"});
    if (!item) return std::nullopt;
    // A substring test, so item types such as "web_search_call" match as well.
    if (item->find("web_search") != std::string::npos) {
      searched_ = true;
      return StreamEvent{StreamEvent::Activity{std::string(kSearchingTheWeb)}};
    }
    // The first message after a search starts the answer anew. Clearing searched_ means a second
    // message without another search sends no Reset, and clearing text_seen_ means a refusal after
    // the Reset counts as the whole answer again.
    if (*item == "message" && searched_) {
      searched_ = false;
      text_seen_ = false;
      return StreamEvent{StreamEvent::Reset{}};
    }
    return std::nullopt;
  }
  // An incomplete response ends like a completed one, so a reply that was cut short still yields
  // Done and its usage.
  if (*type == "response.completed" || *type == "response.incomplete") return finish(event);
  if (*type == "response.failed") {
    std::string message =
        string_at(event, {"response", "error", "message"}).value_or(std::string(kResponseFailed));
    return StreamEvent{StreamEvent::Error{std::move(message)}};
  }
  if (*type == "error") {
    // A top-level "message" wins, then "error" -> "message", then the fixed sentence.
    std::string message = error_message_field(string_at(event, {"message"}), event)
                              .value_or(std::string(kProviderReportedError));
    return StreamEvent{StreamEvent::Error{std::move(message)}};
  }
  return std::nullopt;
}

std::string ResponsesReplyState::refusal() const {
  // The full text from the done event takes precedence; the joined deltas serve when it is absent
  // or empty.
  if (refusal_done_ && !refusal_done_->empty()) return *refusal_done_;
  return refusal_deltas_;
}

std::optional<StreamEvent> ResponsesReplyState::finish(const nlohmann::json& event) const {
  // A refusal is the whole answer only when no text came; after some text it is left out,
  // as with Anthropic.
  if (!text_seen_) {
    std::string refused = refusal();
    if (!refused.empty()) return StreamEvent{StreamEvent::Error{std::move(refused)}};
  }
  const nlohmann::json* usage = json_at(event, {"response", "usage"});
  // Without a usage object the reply still succeeds, just without counts.
  if (usage == nullptr || !usage->is_object()) return StreamEvent{StreamEvent::Done{}};
  model::TokenUsage counted{count_at(*usage, {"input_tokens"}).value_or(0),
                            count_at(*usage, {"output_tokens"}).value_or(0), std::nullopt};
  if (provider_->flavour() == ResponsesFlavour::OpenRouter) {
    const nlohmann::json* cost = json_at(*usage, {"cost"});
    // The cost reported by the service comes before the local estimate.
    if (cost != nullptr && cost->is_number()) {
      counted.cost_usd = cost->get<double>();
    } else if (auto price = provider_->price_of(model_)) {
      // Prices are per single token: 1000 input tokens at 0.000002 and 500 output tokens at
      // 0.00001 give 0.002 + 0.005 = 0.007. With no price known, the cost stays empty.
      counted.cost_usd = static_cast<double>(counted.input_tokens) * price->prompt +
                         static_cast<double>(counted.output_tokens) * price->completion;
    }
  }
  return StreamEvent{StreamEvent::Done{counted}};
}

void ResponsesProvider::set_prices(PriceMap prices) {
  // The lock is needed because price_of runs on the HTTP client's I/O thread, through finish,
  // while a new map may be set from another thread.
  std::lock_guard lock(prices_mutex_);
  prices_ = std::move(prices);
}

std::optional<TokenPrice> ResponsesProvider::price_of(std::string_view model) const {
  std::lock_guard lock(prices_mutex_);
  auto it = prices_.find(model);
  if (it == prices_.end()) return std::nullopt;
  // Returned by value, so the caller holds no reference into a map that set_prices may replace
  // after the lock is gone.
  return it->second;
}

engine::ReplyBody ResponsesProvider::start_reply(engine::TurnRequest request,
                                                 engine::ReplySender sender,
                                                 rt::CancelToken token) {
  // Nothing is sent until the returned callable runs. It holds a shared reference to the provider,
  // which keeps it alive until then, and it is good for one run only, since the sender and token
  // are moved out of it.
  return [self = shared_from_this(), request = std::move(request), sender = std::move(sender),
          token = std::move(token)]() mutable {
    auto state = std::make_shared<ResponsesReplyState>(self, request.model);
    stream_http_reply(ReplyStream{
        responses_display_name(self->flavour()), self->api_key(),
        responses_request(self->flavour(), self->base_url(), self->api_key(), request),
        std::move(sender), std::move(token),
        [state](const nlohmann::json& event) { return state->handle(event); },
        ForbiddenMeans::ServiceRefusal});
  };
}

}  // namespace ramifex::providers

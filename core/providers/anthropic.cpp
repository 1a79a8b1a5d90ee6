/*
 * Builds a streaming request for the Anthropic Messages API and turns the events that come back
 * into reply events. start_reply returns a body that, once run, creates one AnthropicReplyState
 * and hands its handle method to the HTTP stream. The state gathers token counts, the stop reason
 * and two flags as events arrive, and the closing message_stop turns them into a final result. It
 * therefore serves a single reply and depends on events coming in stream order.
 */
#include "core/providers/anthropic.hpp"

#include <charconv>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/token_usage.hpp"
#include "core/providers/anthropic_prices.hpp"
#include "core/providers/event_fields.hpp"
#include "core/providers/http_reply.hpp"
#include "core/providers/provider_errors.hpp"
#include "core/providers/reply_texts.hpp"
#include "core/providers/wire_body.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;

// An unsigned decimal that fits in 32 bits, with one leading "+" allowed.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  // from_chars does not accept a plus sign, so one is removed here; a second sign is then refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text, so "4x" is refused, as is a value too large for 32 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// There is always at least one part, even for empty text, so the caller may read the first without
// a check.
std::vector<std::string_view> split_dashes(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto dash = text.find('-');
    parts.push_back(text.substr(0, dash));
    if (dash == std::string_view::npos) return parts;
    text.remove_prefix(dash + 1);
  }
}

}  // namespace

// After "claude-" the id is read as either number first or family, major, minor.
// "claude-3-5-sonnet" starts with 3 and gets the older tool; "claude-opus-4-6" has major 4 and
// minor 6 and gets the newer one. An id without the prefix gets the newer tool.
std::string_view web_search_tool_type(std::string_view model) {
  constexpr std::string_view kPrefix = "claude-";
  if (!model.starts_with(kPrefix)) return kWebSearchToolNewer;
  std::vector<std::string_view> segments = split_dashes(model.substr(kPrefix.size()));
  if (auto generation = read_u32(segments[0]); generation && *generation <= 3) {
    return kWebSearchToolOlder;
  }
  if (segments.size() < 2) return kWebSearchToolOlder;
  // A segment that is not a number counts as major 0 and so leads to the older tool.
  std::uint32_t major = read_u32(segments[1]).value_or(0);
  bool minor_low = true;
  // Only one or two characters can be a minor version. A longer third segment, such as an
  // eight-digit one, is passed over and the minor counts as low.
  if (segments.size() >= 3 && segments[2].size() >= 1 && segments[2].size() <= 2) {
    auto minor = read_u32(segments[2]);
    minor_low = !(minor && *minor >= 6);
  }
  if (major < 4) return kWebSearchToolOlder;
  if (major > 4) return kWebSearchToolNewer;
  // Reached only for major 4, where the haiku family gets the older tool whatever its minor
  // version.
  return minor_low || segments[0] == "haiku" ? kWebSearchToolOlder : kWebSearchToolNewer;
}

HttpRequest anthropic_request(std::string_view base_url, std::string_view api_key,
                              const engine::TurnRequest& request) {
  nlohmann::json tool = {{"max_uses", 5},
                         {"name", "web_search"},
                         {"type", web_search_tool_type(request.model)}};
  // The array call is explicit because brace initialisation around a single JSON value may yield
  // that value itself instead of a list holding it.
  nlohmann::json body = {{"max_tokens", kAnthropicMaxTokens},
                         {"messages", turn_messages(request.turns)},
                         {"model", request.model},
                         {"stream", true},
                         {"system", request.system},
                         {"tools", nlohmann::json::array({tool})}};
  return HttpRequest{"POST",
                     std::string(base_url) + "/v1/messages",
                     {{"x-api-key", std::string(api_key)},
                      {"anthropic-version", std::string(kAnthropicVersion)},
                      {"content-type", "application/json"}},
                     wire_json(body)};
}

// Events without a type, or of a type not handled here, change nothing and produce nothing.
std::optional<StreamEvent> AnthropicReplyState::handle(const nlohmann::json& event) {
  std::optional<std::string> type = string_at(event, {"type"});
  if (!type) return std::nullopt;

  if (*type == "message_start") {
    auto count = [&](std::string_view key) {
      return count_at(event, {"message", "usage", key}).value_or(0);
    };
    fresh_input_tokens_ = count("input_tokens");
    cache_creation_input_tokens_ = count("cache_creation_input_tokens");
    cache_read_input_tokens_ = count("cache_read_input_tokens");
    output_tokens_ = count("output_tokens");
    return std::nullopt;
  }
  if (*type == "content_block_start") {
    std::optional<std::string> block = string_at(event, {"content_block", "type"});
    if (block == "text") {
      // Text that follows a tool block replaces what was sent before it, so a Reset goes out
      // first. Text blocks with no tool between them simply run on. Clearing both flags makes the
      // next stretch of text start afresh.
      if (!tool_used_) return std::nullopt;
      tool_used_ = false;
      text_seen_ = false;
      return StreamEvent{StreamEvent::Reset{}};
    }
    if (block == "server_tool_use") {
      // Set for every server tool, including those that announce no activity, so later text still
      // triggers the reset.
      tool_used_ = true;
      std::optional<std::string> name = string_at(event, {"content_block", "name"});
      if (name == "web_search") return StreamEvent{StreamEvent::Activity{std::string(kSearchingTheWeb)}};
      if (name == "web_fetch") return StreamEvent{StreamEvent::Activity{std::string(kReadingAWebPage)}};
    }
    return std::nullopt;
  }
  if (*type == "content_block_delta") {
    if (string_at(event, {"delta", "type"}) != "text_delta") return std::nullopt;
    std::optional<std::string> text = string_at(event, {"delta", "text"});
    // An empty delta must not set text_seen_, since finish uses that flag to tell a bare refusal
    // from an answer.
    if (!text || text->empty()) return std::nullopt;
    text_seen_ = true;
    return StreamEvent{StreamEvent::Delta{std::move(*text)}};
  }
  if (*type == "message_delta") {
    // Kept until message_stop, the event on which finish reads it.
    if (auto reason = string_at(event, {"delta", "stop_reason"})) stop_reason_ = std::move(reason);
    auto replace = [&](std::string_view key, std::uint64_t& held) {
      // A count that is missing keeps its earlier value, and one that is present replaces it: 100
      // at the start and 350 here gives 350, not 450.
      if (auto count = count_at(event, {"usage", key})) held = *count;
    };
    replace("input_tokens", fresh_input_tokens_);
    replace("cache_creation_input_tokens", cache_creation_input_tokens_);
    replace("cache_read_input_tokens", cache_read_input_tokens_);
    replace("output_tokens", output_tokens_);
    web_searches_ = count_at(event, {"usage", "server_tool_use", "web_search_requests"}).value_or(0);
    return std::nullopt;
  }
  if (*type == "message_stop") return finish();
  if (*type == "error") {
    std::string message =
        string_at(event, {"error", "message"}).value_or(std::string(kAnthropicReportedError));
    return StreamEvent{StreamEvent::Error{std::move(message)}};
  }
  return std::nullopt;
}

// The three counts are separate shares of the input, so they are added: 10 fresh, 200 written to
// the cache and 3000 read from it make 3210.
std::uint64_t AnthropicReplyState::input_tokens() const {
  return model::saturating_add(model::saturating_add(fresh_input_tokens_, cache_creation_input_tokens_),
                        cache_read_input_tokens_);
}

std::optional<StreamEvent> AnthropicReplyState::finish() const {
  // A refusal is an error only if no text has gone out since the last reset. After some text, the
  // reply ends as Done with its usage.
  if (stop_reason_ == "refusal" && !text_seen_) {
    return StreamEvent{StreamEvent::Error{std::string(kClaudeDeclined)}};
  }
  const std::uint64_t input = input_tokens();
  model::TokenUsage usage{input, output_tokens_,
                          anthropic_cost(model_, input, output_tokens_, web_searches_)};
  return StreamEvent{StreamEvent::Done{usage}};
}

engine::ReplyBody AnthropicProvider::start_reply(engine::TurnRequest request,
                                                 engine::ReplySender sender,
                                                 rt::CancelToken token) {
  // Nothing is sent until the returned body runs. Holding shared_from_this keeps the provider
  // alive until then, which requires that a shared_ptr already owns it. The body moves its sender
  // and token out, so it can be run only once.
  return [self = shared_from_this(), request = std::move(request), sender = std::move(sender),
          token = std::move(token)]() mutable {
    // The event callback holds its own share of the state, so the state lasts as long as the
    // stream keeps the callback.
    auto state = std::make_shared<AnthropicReplyState>(request.model);
    stream_http_reply(ReplyStream{
        kAnthropicName, self->api_key(), anthropic_request(self->base_url(), self->api_key(), request),
        std::move(sender), std::move(token),
        [state](const nlohmann::json& event) { return state->handle(event); }});
  };
}

}  // namespace ramifex::providers

#pragma once
// The Anthropic Messages provider: one streamed request per reply with the thread's turns as
// messages and a web-search tool; text, tool activity, resets and usage with cost come back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/engine/provider.hpp"
#include "core/providers/http_client.hpp"

namespace ramifex::providers {

inline constexpr std::string_view kAnthropicVersion = "2026-10-21";
inline constexpr std::uint64_t kAnthropicMaxTokens = 32000;
inline constexpr std::string_view kWebSearchToolNewer = "web_search_20260209";
inline constexpr std::string_view kWebSearchToolOlder = "web_search_20250305";
inline constexpr std::string_view kAnthropicReportedError = "Anthropic reported an error.";
inline constexpr std::string_view kClaudeDeclined = "Claude declined to answer this.";

// The web-search tool type a model understands, by the version in its id.
std::string_view web_search_tool_type(std::string_view model);

// POST {base}/v1/messages with the key, the API version and the JSON body.
HttpRequest anthropic_request(std::string_view base_url, std::string_view api_key,
                              const engine::TurnRequest& request);

// The event handler's state for one reply.
class AnthropicReplyState {
 public:
  explicit AnthropicReplyState(std::string model) : model_(std::move(model)) {}
  // One event's JSON in, at most one reply event out.
  std::optional<engine::StreamEvent> handle(const nlohmann::json& event);

 private:
  std::optional<engine::StreamEvent> finish() const;

  std::uint64_t input_tokens() const;

  std::string model_;
  // The service reports these counts cumulatively: message_start gives the first values and
  // a message_delta replaces each one it carries (a server tool adds input along the way).
  std::uint64_t fresh_input_tokens_ = 0;
  std::uint64_t cache_creation_input_tokens_ = 0;
  std::uint64_t cache_read_input_tokens_ = 0;
  std::uint64_t output_tokens_ = 0;
  std::uint64_t web_searches_ = 0;
  std::optional<std::string> stop_reason_;
  bool text_seen_ = false;  // a non-empty delta went out since the last reset
  bool tool_used_ = false;  // a server tool block started since the last reset
};

class AnthropicProvider final : public engine::Provider,
                                public std::enable_shared_from_this<AnthropicProvider> {
 public:
  AnthropicProvider(std::string api_key, std::string base_url)
      : api_key_(std::move(api_key)), base_url_(std::move(base_url)) {}

  bool counts_usage() const override { return true; }
  engine::ReplyBody start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                rt::CancelToken token) override;

  const std::string& api_key() const { return api_key_; }
  const std::string& base_url() const { return base_url_; }

 private:
  const std::string api_key_;
  const std::string base_url_;
};

}  // namespace ramifex::providers

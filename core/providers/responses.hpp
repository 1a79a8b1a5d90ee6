#pragma once
// The Responses API provider behind both OpenAI and OpenRouter, told apart by its flavour:
// one streamed request per reply with the turns as input items and the flavour's web-search
// tool. Only the OpenRouter flavour reports a cost.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/engine/provider.hpp"
#include "core/providers/http_client.hpp"

namespace ramifex::providers {

enum class ResponsesFlavour { OpenAi, OpenRouter };

// US dollars per token, as OpenRouter's model list gives them.
struct TokenPrice {
  double prompt = 0;
  double completion = 0;
  bool operator==(const TokenPrice&) const = default;
};
using PriceMap = std::map<std::string, TokenPrice, std::less<>>;

inline constexpr std::string_view kResponseFailed = "The response failed.";
inline constexpr std::string_view kProviderReportedError = "The provider reported an error.";

// "OpenAI" or "OpenRouter".
std::string_view responses_display_name(ResponsesFlavour flavour);

// POST {base}/responses with bearer authorisation and the JSON body.
HttpRequest responses_request(ResponsesFlavour flavour, std::string_view base_url,
                              std::string_view api_key, const engine::TurnRequest& request);

class ResponsesProvider;

// The event handler's state for one reply.
class ResponsesReplyState {
 public:
  ResponsesReplyState(std::shared_ptr<const ResponsesProvider> provider, std::string model)
      : provider_(std::move(provider)), model_(std::move(model)) {}
  std::optional<engine::StreamEvent> handle(const nlohmann::json& event);

 private:
  std::optional<engine::StreamEvent> finish(const nlohmann::json& event) const;
  // The model's refusal as the service gave it: the whole text when it came, else the parts.
  std::string refusal() const;

  std::shared_ptr<const ResponsesProvider> provider_;
  std::string model_;
  bool searched_ = false;   // a web-search item was added since the last reset
  bool text_seen_ = false;  // a non-empty delta went out since the last reset
  std::string refusal_deltas_;
  std::optional<std::string> refusal_done_;
};

class ResponsesProvider final : public engine::Provider,
                                public std::enable_shared_from_this<ResponsesProvider> {
 public:
  ResponsesProvider(std::string api_key, std::string base_url, ResponsesFlavour flavour)
      : api_key_(std::move(api_key)), base_url_(std::move(base_url)), flavour_(flavour) {}

  bool counts_usage() const override { return true; }
  engine::ReplyBody start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                rt::CancelToken token) override;

  const std::string& api_key() const { return api_key_; }
  const std::string& base_url() const { return base_url_; }
  ResponsesFlavour flavour() const { return flavour_; }

  // Replaces the whole price map (filled from OpenRouter's model list).
  void set_prices(PriceMap prices);
  std::optional<TokenPrice> price_of(std::string_view model) const;

 private:
  const std::string api_key_;
  const std::string base_url_;
  const ResponsesFlavour flavour_;
  mutable std::mutex prices_mutex_;
  PriceMap prices_;
};

}  // namespace ramifex::providers

/*
 * Turns a failed response or a failing stream event into one sentence for the user.
 * http_error_message parses the body once and picks the sentence by status, with the body's own
 * detail as the fallback. The other functions are small text steps that stream_http_reply chains
 * around it: adding the provider's name and replacing the API key. Nothing here keeps state
 * between calls.
 */
#include "core/providers/provider_errors.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/text/utf8.hpp"

namespace ramifex::providers {
namespace {

// The body's "error" member, when the body is a JSON object that has one.
std::optional<nlohmann::json> error_member(std::string_view body) {
  // With exceptions off, a body that isn't JSON, such as an HTML page, parses to a discarded
  // value. That is no object either, so the next check covers both cases.
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  auto error = parsed.find("error");
  if (error == parsed.end()) return std::nullopt;
  return std::move(*error);
}

std::string error_detail(std::string_view body, const std::optional<nlohmann::json>& error) {
  if (error) {
    if (error->is_string()) return error->get<std::string>();
    if (error->is_object()) {
      auto message = error->find("message");
      if (message != error->end() && message->is_string()) return message->get<std::string>();
    }
  }
  // An "error" that is neither a string nor an object with a string "message" falls through to the
  // raw body, so the detail still shows what the service sent.
  return std::string(body);
}

// OpenAI reports an exhausted balance as a 429 with this code (and type).
bool is_out_of_credit(const std::optional<nlohmann::json>& error) {
  if (!error || !error->is_object()) return false;
  for (const char* member : {"code", "type"}) {
    auto value = error->find(member);
    if (value != error->end() && value->is_string() && value->get<std::string>() == "insufficient_quota") {
      return true;
    }
  }
  return false;
}

std::string rejected_key_message(std::string_view provider) {
  return fmt::format("{} rejected the API key. Check it in Models & keys.", provider);
}

std::string out_of_credit_message(std::string_view provider) {
  return fmt::format("{} says the account is out of credit.", provider);
}

}  // namespace

std::string http_error_message(std::string_view provider, int status, std::string_view body,
                               ForbiddenMeans forbidden) {
  std::optional<nlohmann::json> error = error_member(body);
  switch (status) {
    case 401:
      return rejected_key_message(provider);
    case 403:
      if (forbidden == ForbiddenMeans::RejectedKey) return rejected_key_message(provider);
      // Leaves the switch for the general text, so the reason given in the body reaches the user.
      break;
    case 402:
      return out_of_credit_message(provider);
    case 429:
      if (is_out_of_credit(error)) return out_of_credit_message(provider);
      return fmt::format("{} is rate limiting requests. Try again in a moment.", provider);
    default:
      break;
  }
  std::string detail = error_detail(body, error);
  return fmt::format("{} error {}: {}", provider, status,
                     text::first_scalars(detail, kErrorDetailScalars));
}

std::optional<std::string> error_message_field(std::optional<std::string> found,
                                               const nlohmann::json& event) {
  if (found) return found;
  if (!event.is_object()) return std::nullopt;
  auto error = event.find("error");
  if (error == event.end() || !error->is_object()) return std::nullopt;
  auto message = error->find("message");
  if (message == error->end() || !message->is_string()) return std::nullopt;
  return message->get<std::string>();
}

std::string prefix_with_provider(std::string_view provider, std::string_view text) {
  // Keeps a text such as "OpenAI error 500: ..." from being prefixed twice.
  if (text.starts_with(provider)) return std::string(text);
  return fmt::format("{}: {}", provider, text);
}

std::string mask_key(std::string_view text, std::string_view key) {
  // An empty key would be found at every position without moving `from` forward, and the loop
  // below would never end.
  if (key.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, from)) {
    out.append(text.substr(from, at - from));
    out.append("[key]");
    // The search resumes after the match, so inserted "[key]" text is never searched: with key
    // "abc", "abc, abc" becomes "[key], [key]".
    from = at + key.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string connection_dropped_message(std::string_view provider) {
  return fmt::format("The connection to {} dropped.", provider);
}

}  // namespace ramifex::providers

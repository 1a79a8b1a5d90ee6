#include "core/providers/codex_wire.hpp"

#include "core/providers/event_fields.hpp"
#include "core/providers/wire_body.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::providers {

namespace {

using nlohmann::json;

constexpr std::string_view kJsonRpcVersion = "2.0";

// The deepest nesting of arrays and objects, counted outside strings; stops counting past
// `limit`. The parser itself does not recurse, but copying or writing such a value would.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string codex_request_line(std::uint64_t id, std::string_view method, const json& params) {
  return wire_json(json{{"id", id}, {"jsonrpc", kJsonRpcVersion}, {"method", method}, {"params", params}});
}

std::string codex_notification_line(std::string_view method) {
  return wire_json(json{{"jsonrpc", kJsonRpcVersion}, {"method", method}});
}

std::string codex_refusal_line(const json& id) {
  const json error = {{"code", kCodexMethodNotFound}, {"message", kCodexRefusalMessage}};
  return wire_json(json{{"error", error}, {"id", id}, {"jsonrpc", kJsonRpcVersion}});
}

std::optional<json> parse_codex_line(std::string_view line) {
  if (nesting_depth(line, kCodexMaxLineDepth) > kCodexMaxLineDepth) return std::nullopt;
  json value = json::parse(line, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

CodexLineKind classify_codex_line(const json& value) {
  if (!value.is_object()) return CodexLineKind::Response;
  const auto method = value.find("method");
  if (method == value.end() || !method->is_string()) return CodexLineKind::Response;
  const auto id = value.find("id");
  return id != value.end() && !id->is_null() ? CodexLineKind::ServerRequest : CodexLineKind::Notification;
}

std::optional<std::uint64_t> codex_response_id(const json& value) {
  return count_at(value, {"id"});
}

bool is_for_turn(const json& notification, std::string_view turn_id) {
  const bool completed = string_at(notification, {"method"}) == "turn/completed";
  const auto id = completed ? string_at(notification, {"params", "turn", "id"})
                            : string_at(notification, {"params", "turnId"});
  return !id || *id == turn_id;
}

std::string codex_error_message(std::string_view text) {
  const std::optional<json> value = parse_codex_line(text);
  if (value && value->is_object()) {
    auto candidate = string_at(*value, {"error", "message"});
    if (!candidate) candidate = string_at(*value, {"message"});
    if (candidate && !text::is_blank(*candidate)) return *candidate;
  }
  return std::string(text);
}

}  // namespace ramifex::providers

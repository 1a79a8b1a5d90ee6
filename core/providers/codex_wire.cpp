/*
 * Writes the JSON-RPC lines sent to Codex and reads the ones it sends back. An incoming line is
 * first routed by CodexLineScanner, which tries the quick byte pass and falls back to LineScan,
 * fed by the JSON library's parse events. A full value is built by parse_codex_line, and only
 * after that scan has accepted the line. The remaining functions read ids, turn membership and
 * error texts from values already built.
 */
#include "core/providers/codex_wire.hpp"

#include "core/providers/codex_quick_scan.hpp"
#include "core/providers/codex_route_state.hpp"
#include "core/providers/event_fields.hpp"
#include "core/providers/wire_body.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::providers {

namespace {

using nlohmann::json;

constexpr std::string_view kJsonRpcVersion = "2.0";

// Reads what routing a line needs while the parser checks it, without building its value. Too
// deep a nesting stops the parse: the parser itself does not recurse, but copying or writing such
// a value would.
class LineScan {
 public:
  // The thread id goes into `thread_id`, whose room serves line after line.
  explicit LineScan(std::string& thread_id) : thread_id_(thread_id) {}

  // The route's thread id may point into the caller's string, so it lasts no longer than that
  // string's present content.
  CodexLineRoute route() const { return state_.route(thread_id_); }

  bool null() { return value(Value::Null); }
  bool boolean(bool) { return value(Value::Other); }
  bool number_integer(json::number_integer_t) { return value(Value::Other); }
  bool number_unsigned(json::number_unsigned_t) { return value(Value::Other); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Value::Other); }
  bool binary(json::binary_t&) { return value(Value::Other); }
  bool string(json::string_t& text) {
    // Only the text at the thread id's place is copied; for any other string the state learns just
    // that a text stood there.
    if (state_.at_thread_id()) {
      thread_id_ = text;
      state_.thread_id_found();
      return true;
    }
    return value(Value::Text);
  }
  // A false from open makes sax_parse fail, which is how too deep a nesting ends the scan.
  bool start_object(std::size_t) { return state_.open(true); }
  bool start_array(std::size_t) { return state_.open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& name) {
    state_.name(name);
    return true;
  }
  // Reports bad JSON as a plain false instead of an exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  using Value = CodexRouteState::Value;

  bool value(Value kind) {
    state_.value(kind);
    return true;
  }
  bool close() {
    state_.close();
    return true;
  }

  CodexRouteState state_;
  std::string& thread_id_;
};

}  // namespace

std::string codex_request_line(std::uint64_t id, std::string_view method, const json& params) {
  // The library's default object type sorts its keys, so the order written here does not matter.
  return wire_json(json{{"id", id}, {"jsonrpc", kJsonRpcVersion}, {"method", method}, {"params", params}});
}

std::string codex_notification_line(std::string_view method) {
  return wire_json(json{{"jsonrpc", kJsonRpcVersion}, {"method", method}});
}

std::string codex_refusal_line(const json& id) {
  const json error = {{"code", kCodexMethodNotFound}, {"message", kCodexRefusalMessage}};
  return wire_json(json{{"error", error}, {"id", id}, {"jsonrpc", kJsonRpcVersion}});
}

std::optional<CodexLineRoute> CodexLineScanner::scan(std::string_view line) {
  // An empty result from the quick pass is not a refusal; the full scan below decides.
  if (std::optional<CodexLineRoute> route = quick_codex_route(line)) return route;
  LineScan scan(thread_id_);
  if (!json::sax_parse(line.begin(), line.end(), &scan)) return std::nullopt;
  return scan.route();
}

std::optional<json> parse_codex_line(std::string_view line) {
  // The depth must be checked before a value is built, because copying or writing a deeply nested
  // one recurses.
  if (!CodexLineScanner().scan(line)) return std::nullopt;
  // With exceptions switched off, a failed parse yields a discarded value, which becomes none
  // below.
  json value = json::parse(line, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> codex_response_id(const json& value) {
  return count_at(value, {"id"});
}

// For turn "t2", a notification with turnId "t1" is refused, while one without an id is accepted.
bool is_for_turn(const json& notification, std::string_view turn_id) {
  const bool completed = string_at(notification, {"method"}) == "turn/completed";
  const auto id = completed ? string_at(notification, {"params", "turn", "id"})
                            : string_at(notification, {"params", "turnId"});
  return !id || *id == turn_id;
}

// {"error":{"message":"no quota"}} gives "no quota", and plain "no quota" comes back unchanged.
// The outer "message" is tried only when the inner one is absent or not a text.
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

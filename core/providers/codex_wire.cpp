#include "core/providers/codex_wire.hpp"

#include "core/providers/codex_quick_scan.hpp"
#include "core/providers/event_fields.hpp"
#include "core/providers/wire_body.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::providers {

namespace {

using nlohmann::json;

constexpr std::string_view kJsonRpcVersion = "2.0";

// Reads what routing a line needs while the parser checks it, without building its value. A
// repeated key counts with its last value, as in the parsed value. Too deep a nesting stops the
// parse: the parser itself does not recurse, but copying or writing such a value would.
class LineScan {
 public:
  // The thread id goes into `thread_id`, whose room serves line after line.
  explicit LineScan(std::string& thread_id) : thread_id_(thread_id) {}

  CodexLineRoute route() const {
    CodexLineRoute route;
    if (top_is_object_ && method_is_text_) {
      route.kind = has_id_ ? CodexLineKind::ServerRequest : CodexLineKind::Notification;
    }
    if (route.kind == CodexLineKind::Notification && has_thread_id_) route.thread_id = thread_id_;
    return route;
  }

  bool null() { return value(Value::Null); }
  bool boolean(bool) { return value(Value::Other); }
  bool number_integer(json::number_integer_t) { return value(Value::Other); }
  bool number_unsigned(json::number_unsigned_t) { return value(Value::Other); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Value::Other); }
  bool binary(json::binary_t&) { return value(Value::Other); }
  bool string(json::string_t& text) {
    if (depth_ == 2 && in_params_ && key_ == Key::ThreadId) {
      thread_id_ = text;
      has_thread_id_ = true;
      return true;
    }
    return value(Value::Text);
  }
  bool start_object(std::size_t) {
    value(Value::Object);
    if (depth_ == 0) top_is_object_ = true;
    return ++depth_ <= kCodexMaxLineDepth;
  }
  bool start_array(std::size_t) {
    value(Value::Other);
    return ++depth_ <= kCodexMaxLineDepth;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& name) {
    if (depth_ == 1 && top_is_object_) {
      key_ = name == "method" ? Key::Method : name == "id" ? Key::Id : name == "params" ? Key::Params : Key::Other;
    } else if (depth_ == 2 && in_params_) {
      key_ = name == "threadId" ? Key::ThreadId : Key::Other;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Value { Null, Text, Object, Other };
  enum class Key { Other, Method, Id, Params, ThreadId };

  // A value starts at the current depth: a member of the line's object or of its "params".
  bool value(Value kind) {
    if (depth_ == 1 && top_is_object_) {
      switch (key_) {
        case Key::Method: method_is_text_ = kind == Value::Text; break;
        case Key::Id: has_id_ = kind != Value::Null; break;
        case Key::Params:
          has_thread_id_ = false;
          in_params_ = kind == Value::Object;
          break;
        default: break;
      }
    } else if (depth_ == 2 && in_params_ && key_ == Key::ThreadId) {
      has_thread_id_ = false;
    }
    return true;
  }
  bool close() {
    if (--depth_ == 1) {
      in_params_ = false;
      key_ = Key::Other;
    }
    return true;
  }

  std::size_t depth_ = 0;
  Key key_ = Key::Other;  // of the member being read at depth 1, or at depth 2 inside "params"
  bool top_is_object_ = false;
  bool method_is_text_ = false;
  bool has_id_ = false;
  bool in_params_ = false;
  bool has_thread_id_ = false;
  std::string& thread_id_;
};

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

std::optional<CodexLineRoute> CodexLineScanner::scan(std::string_view line) {
  if (std::optional<CodexLineRoute> route = quick_codex_route(line)) return route;
  LineScan scan(thread_id_);
  if (!json::sax_parse(line.begin(), line.end(), &scan)) return std::nullopt;
  return scan.route();
}

std::optional<json> parse_codex_line(std::string_view line) {
  if (!CodexLineScanner().scan(line)) return std::nullopt;
  json value = json::parse(line, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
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

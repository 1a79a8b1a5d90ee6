#pragma once
// The JSON-RPC lines Ramifex and `codex app-server` exchange: one compact JSON object per line,
// keys in byte order; reading one line without trusting its size or depth; and the rules that
// read a notification's turn and an error's message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ramifex::providers {

// Lines nested deeper than this are ignored like any line that is not JSON: writing such a
// value back out would take the reader's stack.
inline constexpr std::size_t kCodexMaxLineDepth = 512;

inline constexpr std::string_view kCodexRefusalMessage = "Ramifex does not support this request";
inline constexpr int kCodexMethodNotFound = -32601;

// {"id":…,"jsonrpc":"2.0","method":…,"params":…}
std::string codex_request_line(std::uint64_t id, std::string_view method, const nlohmann::json& params);
// {"jsonrpc":"2.0","method":…}
std::string codex_notification_line(std::string_view method);
// The refusal of a request the app-server sent, carrying its id unchanged whatever its type.
std::string codex_refusal_line(const nlohmann::json& id);

// One JSON value, white space around it allowed; none for anything else, including a value
// nested deeper than kCodexMaxLineDepth.
std::optional<nlohmann::json> parse_codex_line(std::string_view line);

// What a line from the app-server is.
enum class CodexLineKind {
  ServerRequest,  // a text "method" and an id that is not null
  Notification,   // a text "method" without id (or with id null)
  Response,       // anything else
};
struct CodexLineRoute {
  CodexLineKind kind = CodexLineKind::Response;
  std::optional<std::string_view> thread_id;  // a notification's text "params"."threadId"
};
// What a line is and where a notification goes, found without building the line's value: the
// reader routes every line, its subscribers build only their own. The usual lines take a quick
// pass over their bytes (`quick_codex_route`), the rest the JSON library's event reader.
class CodexLineScanner {
 public:
  // None for what parse_codex_line refuses. The thread id is valid until the next scan and only
  // while the line is.
  std::optional<CodexLineRoute> scan(std::string_view line);

 private:
  std::string thread_id_;
};

// The id of a response that can match a request: a JSON integer of at least 0.
std::optional<std::uint64_t> codex_response_id(const nlohmann::json& value);

// Whether a notification concerns the turn: "params"."turn"."id" for "turn/completed",
// "params"."turnId" otherwise; a notification without a text turn id concerns every turn.
bool is_for_turn(const nlohmann::json& notification, std::string_view turn_id);

// An error text that is itself a JSON object gives its "error"."message", else its "message",
// when that is a text that is not blank; any other text is kept as it is.
std::string codex_error_message(std::string_view text);

}  // namespace ramifex::providers

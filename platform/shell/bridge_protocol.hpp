// The page bridge's wire: the script that gives the page its transport, the messages the
// page sends ({token, id, cmd, args}, or {token, ready} when the page connects) and the
// scripts that hand replies and events down to it.
//
// The transport lives in a script world of its own, injected only into the top frame of
// "ramifex://app/*": the page's own world, and every frame inside it, can neither see the
// message handler nor learn the per-launch token. The page reaches the transport through a
// message port that the top frame's document asks for; a text too large for one script comes
// beside the port, as the detail of an event on the window named after the port's nonce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/page_queue.hpp"

namespace ramifex::shell {

// The script world and message handler name of the transport.
inline constexpr std::string_view kBridgeWorld = "ramifex-bridge";
inline constexpr std::string_view kBridgeHandler = "ramifex";

struct PageCall {
  std::uint64_t id;
  std::string cmd;
  nlohmann::json args;
  bool bytes = false;  // the arguments were an ArrayBuffer or a typed array
};

struct PageConnected {};

using PageMessage = std::variant<PageCall, PageConnected>;

// What the page learns about the native side with its port.
struct PagePlatform {
  bool automation = false;  // driven by a test driver: the page offers its test aids
  bool pictures_enabled = false;  // the shell serves picture documents from their own scheme
  bool pictures_held = false;     // a picture froze the page once: pictures wait to be shown
};

// A fresh random token for one launch (64 hex digits).
std::string new_bridge_token();

// The transport script, carrying `token` and handing `platform` to the page with its port.
std::string bridge_script(std::string_view token, const PagePlatform& platform);

// The message, or nothing when it lacks the token or is malformed: only a JSON object with
// the token and either "ready": true, or an unsigned "id", a string "cmd" and optional "args"
// (absent means an empty object) or "bytes": true in their place.
std::optional<PageMessage> parse_page_message(std::string_view text, std::string_view token);

// The most bytes of a text written into one script. WebKit takes one large script to the
// page far more slowly than the same text in several scripts of this size (a 5 MB view took
// three times as long), so a larger text goes ahead of its delivery in pieces.
inline constexpr std::size_t kHeldPieceBytes = 512 * 1024;

// The scripts, run in order in the transport's world, that deliver `items` to the page; the
// last one hands them over, each text as a script string: an event as its text, a reply as
// [the call's id, its text]. A text longer than `kHeldPieceBytes` goes in pieces of at most
// that size (never cutting a character), each an earlier script, and the last one names it
// as {held: its number in this delivery, pieces: how many}; the transport hands such a text
// to the page by event, null in its place in the port's batch.
std::vector<std::string> delivery_scripts(const std::vector<PageItem>& items);

}  // namespace ramifex::shell

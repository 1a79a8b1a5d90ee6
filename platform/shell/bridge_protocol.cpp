#include "platform/shell/bridge_protocol.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <sys/random.h>

#include <fmt/core.h>

#include "core/text/utf8.hpp"

namespace ramifex::shell {
namespace {

// The transport, run at document start in its own world of the top frame. A script of the
// top frame's own window posts {ramifexBridge: "connect", nonce} to that window and receives
// {ramifexBridge: "port", nonce, platform} with a message port; a request from any other
// window (a frame inside the page) gets nothing. Calls are renumbered so that several ports can share
// the native side; events go to every port. Each delivery reaches a port as one message: an
// array of event texts and [call id, reply text] pairs in the order they were made. The texts
// stay texts on their way (a string crosses the port as one copy, where a value of megabytes
// would be cloned object by object), and the page parses each once. A text that came in pieces
// does not cross the port: WebKit carries a port's message through another process and back,
// which for a view of megabytes cost more than the page's parse of it. It goes to the page as
// the detail of an event on the window named after the port's nonce ("ramifex-text:" nonce),
// which hands the page world the very same string, just before the batch that holds null in
// its place; the page fills each null with the next text it was handed.
constexpr std::string_view kBridgeScript = R"js((() => {
  const token = "@TOKEN@";
  const platform = @PLATFORM@;
  const handler = window.webkit.messageHandlers.@HANDLER@;
  // Each port with the name of the events that carry its large texts.
  const ports = new Map();
  const calls = new Map();
  let nextId = 1;
  // A text cut inside a surrogate pair would travel as a lone "\\udXXX" escape, which the
  // native reader refuses: such halves become U+FFFD, in values and in keys.
  const mend = (text) =>
    text.replace(/[\ud800-\udbff][\udc00-\udfff]|[\ud800-\udfff]/g, (unit) => (unit.length === 2 ? unit : "\ufffd"));
  const wellFormed = (key, value) => {
    if (typeof value === "string") return mend(value);
    if (value && typeof value === "object" && !Array.isArray(value)) {
      const keys = Object.keys(value);
      if (keys.some((k) => mend(k) !== k)) return Object.fromEntries(keys.map((k) => [mend(k), value[k]]));
    }
    return value;
  };
  // A text too large for one script comes ahead of its delivery in pieces, held under a
  // number that the delivery names with the count of its pieces. A delivery takes what it
  // names and drops whatever else is held, which only pieces of a delivery cut short by a new
  // document can be: a text missing a piece is dropped, never handed on in part.
  const held = new Map();
  globalThis.__ramifexHold = (key, piece) => {
    const pieces = held.get(key);
    if (pieces) pieces.push(piece);
    else held.set(key, [piece]);
  };
  const whole = (text) => {
    if (typeof text === "string") return text;
    const pieces = held.get(text.held);
    held.delete(text.held);
    return pieces && pieces.length === text.pieces ? pieces.join("") : undefined;
  };
  // The batch's entry for `text` (as `item` named it): the text itself, or null once it was
  // handed to the page by its event.
  const handOver = (port, item, text) => {
    if (typeof item === "string") return text;
    window.dispatchEvent(new CustomEvent(ports.get(port), { detail: text }));
    return null;
  };
  globalThis.__ramifexDeliver = (items) => {
    const batches = new Map();
    const add = (port, entry) => {
      const batch = batches.get(port);
      if (batch) batch.push(entry);
      else batches.set(port, [entry]);
    };
    for (const item of items) {
      if (!Array.isArray(item)) {
        const text = whole(item);
        if (text === undefined) continue;
        for (const port of ports.keys()) add(port, handOver(port, item, text));
        continue;
      }
      const text = whole(item[1]);
      const call = calls.get(item[0]);
      if (!call || text === undefined) continue;
      calls.delete(item[0]);
      add(call.port, [call.id, handOver(call.port, item[1], text)]);
    }
    held.clear();
    for (const [port, batch] of batches) port.postMessage(batch);
  };
  window.addEventListener("message", (event) => {
    const data = event.data;
    if (event.source !== window || !data || data.ramifexBridge !== "connect") return;
    const channel = new MessageChannel();
    const port = channel.port1;
    ports.set(port, "ramifex-text:" + data.nonce);
    port.onmessage = (message) => {
      const call = message.data || {};
      const id = nextId++;
      calls.set(id, { port, id: call.id });
      const args = call.args;
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        handler.postMessage(JSON.stringify({ token, id, cmd: call.cmd, bytes: true }));
      } else {
        handler.postMessage(JSON.stringify({ token, id, cmd: call.cmd, args }, wellFormed));
      }
    };
    window.postMessage({ ramifexBridge: "port", nonce: data.nonce, platform }, location.origin, [channel.port2]);
    handler.postMessage(JSON.stringify({ token, ready: true }));
  });
})();
)js";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Compares without stopping at the first difference, so timing tells nothing of the token.
bool same_token(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

}  // namespace

std::string new_bridge_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  std::string token;
  for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

std::string bridge_script(std::string_view token, const PagePlatform& platform) {
  std::string script(kBridgeScript);
  replace_all(script, "@TOKEN@", token);
  replace_all(script, "@PLATFORM@", nlohmann::json{{"automation", platform.automation}, {"picturesEnabled", platform.pictures_enabled},
                                                     {"picturesHeld", platform.pictures_held}}.dump());
  replace_all(script, "@HANDLER@", kBridgeHandler);
  return script;
}

std::optional<PageMessage> parse_page_message(std::string_view text, std::string_view token) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto given = message.find("token");
  if (given == message.end() || !given->is_string() || !same_token(given->get_ref<const std::string&>(), token)) {
    return std::nullopt;
  }
  if (auto ready = message.find("ready"); ready != message.end()) {
    if (*ready == true && message.size() == 2) return PageConnected{};
    return std::nullopt;
  }
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  if (id == message.end() || !id->is_number_unsigned() || cmd == message.end() || !cmd->is_string()) {
    return std::nullopt;
  }
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (*bytes != true) return std::nullopt;
    return PageCall{id->get<std::uint64_t>(), cmd->get<std::string>(), nlohmann::json::object(), true};
  }
  auto args = message.find("args");
  return PageCall{id->get<std::uint64_t>(), cmd->get<std::string>(),
                  args == message.end() ? nlohmann::json::object() : *args};
}

namespace {

// Appends a UTF-16 unit as "\\uXXXX".
void append_unit(std::string& script, unsigned unit) {
  constexpr std::string_view kHex = "0123456789abcdef";
  script += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) script += kHex[(unit >> shift) & 0xf];
}

// Appends `text` as a single-quoted script string of ASCII characters only. WebKit carries an
// ASCII script to the web process and through the script parser at one byte a character,
// where a single other character doubles both for the whole script: for a large view that
// was most of its way to the page. A JSON text holds few characters to escape, so it is
// copied in long runs. Bytes that are not UTF-8 become U+FFFD.
void append_quoted(std::string& script, std::string_view text) {
  script += '\'';
  std::size_t run = 0;
  const auto flush = [&](std::size_t at) { script.append(text.substr(run, at - run)); };
  for (std::size_t at = text::end_of_plain_run(text, 0, '\\', '\''); at < text.size();
       at = text::end_of_plain_run(text, at + 1, '\\', '\'')) {
    const auto c = static_cast<unsigned char>(text[at]);
    flush(at);
    if (c == '\\' || c == '\'') {
      script += '\\';
      script += static_cast<char>(c);
    } else if (c < 0x20) {
      script += fmt::format("\\x{:02x}", c);
    } else if (const text::DecodedScalar unit = text::decode_scalar(text, at); unit.valid) {
      // Characters beyond the first plane go as their UTF-16 pair, as the page's strings hold them.
      const char32_t point = unit.scalar;
      if (point < 0x10000) {
        append_unit(script, point);
      } else {
        append_unit(script, 0xd800 + ((point - 0x10000) >> 10));
        append_unit(script, 0xdc00 + ((point - 0x10000) & 0x3ff));
      }
      at += unit.length - 1;
    } else {
      script += "\\ufffd";
    }
    run = at + 1;
  }
  flush(text.size());
  script += '\'';
}

}  // namespace

std::vector<std::string> delivery_scripts(const std::vector<PageItem>& items) {
  std::vector<std::string> scripts;
  std::size_t held = 0;
  // Large texts go ahead in pieces; the rest is written into the delivery itself.
  auto append_text = [&](std::string& delivery, std::string_view text) {
    if (text.size() <= kHeldPieceBytes) return append_quoted(delivery, text);
    const std::string key = std::to_string(held++);
    std::size_t pieces = 0;
    for (std::size_t at = 0; at < text.size(); ++pieces) {
      // A piece never ends inside a character, so each piece is escaped as the whole would be.
      std::size_t end = std::min(text.size(), at + kHeldPieceBytes);
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) ++end;
      std::string script = "globalThis.__ramifexHold(" + key + ",";
      script.reserve(script.size() + (end - at) + (end - at) / 16 + 4);
      append_quoted(script, text.substr(at, end - at));
      script += ");";
      scripts.push_back(std::move(script));
      at = end;
    }
    delivery += "{held:" + key + ",pieces:" + std::to_string(pieces) + "}";
  };
  constexpr std::string_view kHead = "globalThis.__ramifexDeliver([";
  constexpr std::string_view kTail = "]);";
  std::size_t size = kHead.size() + kTail.size();
  for (const auto& item : items) size += std::min(item.text.size(), kHeldPieceBytes) + 32;
  std::string delivery;
  delivery.reserve(size + size / 16);
  delivery += kHead;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) delivery += ',';
    if (items[i].reply_to) {
      delivery += '[';
      delivery += std::to_string(*items[i].reply_to);
      delivery += ',';
      append_text(delivery, items[i].text);
      delivery += ']';
    } else {
      append_text(delivery, items[i].text);
    }
  }
  delivery += kTail;
  scripts.push_back(std::move(delivery));
  return scripts;
}

}  // namespace ramifex::shell

#include "platform/shell/bridge_protocol.hpp"

#include <array>
#include <cstdio>
#include <utility>
#include <sys/random.h>

#include <fmt/core.h>

namespace ramifex::shell {
namespace {

// The transport, run at document start in its own world of the top frame. A script of the
// top frame's own window posts {ramifexBridge: "connect", nonce} to that window and receives
// {ramifexBridge: "port", nonce, platform} with a message port; a request from any other
// window (a frame inside the page) gets nothing. Calls are renumbered so that several ports can share
// the native side; events go to every port. Each delivery reaches a port as one message: an
// array of event texts and [call id, reply text] pairs in the order they were made. The texts
// stay texts on their way (a string crosses the port as one copy, where a value of megabytes
// would be cloned object by object), and the page parses each once.
constexpr std::string_view kBridgeScript = R"js((() => {
  const token = "@TOKEN@";
  const platform = @PLATFORM@;
  const handler = window.webkit.messageHandlers.@HANDLER@;
  const ports = new Set();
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
  globalThis.__ramifexDeliver = (items) => {
    const batches = new Map();
    const add = (port, entry) => {
      const batch = batches.get(port);
      if (batch) batch.push(entry);
      else batches.set(port, [entry]);
    };
    for (const item of items) {
      if (typeof item === "string") {
        for (const port of ports) add(port, item);
        continue;
      }
      const call = calls.get(item[0]);
      if (!call) continue;
      calls.delete(item[0]);
      add(call.port, [call.id, item[1]]);
    }
    for (const [port, batch] of batches) port.postMessage(batch);
  };
  window.addEventListener("message", (event) => {
    const data = event.data;
    if (event.source !== window || !data || data.ramifexBridge !== "connect") return;
    const channel = new MessageChannel();
    const port = channel.port1;
    ports.add(port);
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

// How the characters at `text[at]` are written inside a single-quoted script string, and how
// many bytes that stands for; nothing for a byte that goes as it is.
std::pair<std::string, std::size_t> escape_at(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == '\\') return {"\\\\", 1};
  if (c == '\'') return {"\\'", 1};
  if (c < 0x20) return {fmt::format("\\x{:02x}", c), 1};
  // U+2028 and U+2029 end a line inside a script string in engines older than ES2019.
  if (text.substr(at).starts_with("\u2028")) return {"\\u2028", 3};
  if (text.substr(at).starts_with("\u2029")) return {"\\u2029", 3};
  return {{}, 0};
}

// Appends `text` as a single-quoted script string. A JSON text holds few such quotes and few
// backslashes, so a large one is copied in long runs.
void append_quoted(std::string& script, std::string_view text) {
  script += '\'';
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c != '\\' && c != '\'' && c != 0xe2) continue;
    auto [escape, width] = escape_at(text, at);
    if (width == 0) continue;
    script.append(text.substr(run, at - run));
    script += escape;
    at += width - 1;
    run = at + 1;
  }
  script.append(text.substr(run));
  script += '\'';
}

}  // namespace

std::string delivery_script(const std::vector<PageItem>& items) {
  constexpr std::string_view kHead = "globalThis.__ramifexDeliver([";
  constexpr std::string_view kTail = "]);";
  std::size_t size = kHead.size() + kTail.size();
  for (const auto& item : items) size += item.text.size() + 32;
  std::string script;
  script.reserve(size + size / 16);
  script += kHead;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) script += ',';
    if (items[i].reply_to) {
      script += '[';
      script += std::to_string(*items[i].reply_to);
      script += ',';
      append_quoted(script, items[i].text);
      script += ']';
    } else {
      append_quoted(script, items[i].text);
    }
  }
  script += kTail;
  return script;
}

}  // namespace ramifex::shell

#include "platform/shell/bridge_protocol.hpp"

#include <algorithm>

#include <gtest/gtest.h>
#include <fmt/core.h>
#include <jsc/jsc.h>

#include "platform/shell/page_queue.hpp"

namespace ramifex::shell {
namespace {

constexpr std::string_view kToken = "0123456789abcdef";

TEST(BridgeProtocol, ACallWithTheTokenIsTaken) {
  auto message = parse_page_message(R"({"token":"0123456789abcdef","id":7,"cmd":"canvas_open","args":{"path":"/c"}})",
                                    kToken);
  ASSERT_TRUE(message);
  const auto& call = std::get<PageCall>(*message);
  EXPECT_EQ(call.id, 7u);
  EXPECT_EQ(call.cmd, "canvas_open");
  EXPECT_EQ(call.args, nlohmann::json({{"path", "/c"}}));
}

TEST(BridgeProtocol, ACallWithoutArgumentsGetsAnEmptyObject) {
  auto message = parse_page_message(R"({"token":"0123456789abcdef","id":1,"cmd":"settings_get"})", kToken);
  ASSERT_TRUE(message);
  EXPECT_EQ(std::get<PageCall>(*message).args, nlohmann::json::object());
}

TEST(BridgeProtocol, TheConnectNoticeIsTaken) {
  auto message = parse_page_message(R"({"token":"0123456789abcdef","ready":true})", kToken);
  ASSERT_TRUE(message);
  EXPECT_TRUE(std::holds_alternative<PageConnected>(*message));
}

TEST(BridgeProtocol, MessagesWithoutTheTokenOrMalformedAreDropped) {
  const char* cases[] = {
      R"({"id":1,"cmd":"x","args":{}})",                                   // no token
      R"({"token":"0123456789abcdee","id":1,"cmd":"x"})",                  // wrong token
      R"({"token":"0123456789abcde","id":1,"cmd":"x"})",                   // a prefix of it
      R"({"token":"0123456789abcdef0","id":1,"cmd":"x"})",                 // longer
      R"({"token":null,"id":1,"cmd":"x"})",                                // not a string
      R"({"token":"0123456789abcdef","cmd":"x"})",                         // no id
      R"({"token":"0123456789abcdef","id":-1,"cmd":"x"})",                 // negative id
      R"({"token":"0123456789abcdef","id":1.5,"cmd":"x"})",                // fractional id
      R"({"token":"0123456789abcdef","id":"1","cmd":"x"})",                // id as text
      R"({"token":"0123456789abcdef","id":1})",                            // no command
      R"({"token":"0123456789abcdef","id":1,"cmd":["x"]})",                // command not text
      R"({"token":"0123456789abcdef","ready":false})",                     // not a connect
      R"({"token":"0123456789abcdef","ready":true,"id":1,"cmd":"x"})",     // both shapes
      R"(["0123456789abcdef",1,"x"])",                                     // not an object
      R"({"token":"0123456789abcdef","id":1,"cmd":"x")",                   // not JSON
      "",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_page_message(text, kToken)) << text;
}

TEST(BridgeProtocol, TokensAreFreshHexForEveryLaunch) {
  std::string a = new_bridge_token();
  std::string b = new_bridge_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(BridgeProtocol, TheTransportScriptCarriesItsTokenHandlerAndPlatform) {
  std::string script = bridge_script("feedface", {});
  EXPECT_NE(script.find("const token = \"feedface\";"), std::string::npos);
  EXPECT_NE(script.find("const platform = {\"automation\":false,\"picturesEnabled\":false,\"picturesHeld\":false};"), std::string::npos);
  EXPECT_NE(bridge_script("feedface", {.automation = true, .pictures_enabled = true, .pictures_held = true})
                .find("const platform = {\"automation\":true,\"picturesEnabled\":true,\"picturesHeld\":true};"),
            std::string::npos);
  EXPECT_NE(script.find("window.webkit.messageHandlers.ramifex"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos);
}

TEST(BridgeProtocol, DeliveriesAreTextsInOrderWithTheRepliesCallIds) {
  EXPECT_EQ(delivery_scripts({{std::nullopt, R"({"event":"e","payload":"it's"})"}, {3, R"({"id":3,"ok":true,"value":1})"}}),
            std::vector<std::string>{
                R"(globalThis.__ramifexDeliver(['{"event":"e","payload":"it\'s"}',[3,'{"id":3,"ok":true,"value":1}']]);)"});
  EXPECT_EQ(delivery_scripts({}), std::vector<std::string>{"globalThis.__ramifexDeliver([]);"});
}

// A text of more than one piece goes ahead in pieces, numbered within the delivery; one of
// exactly a piece's size stays in the delivery.
TEST(BridgeProtocol, LargeTextsGoAheadInPiecesThatTheDeliveryNames) {
  const std::string piece(kHeldPieceBytes, 'a');
  const auto scripts = delivery_scripts({{std::nullopt, piece}, {4, piece + piece + "b"}, {std::nullopt, piece + "c"}});
  ASSERT_EQ(scripts.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(scripts[i].starts_with("globalThis.__ramifexHold(0,'")) << i;
  EXPECT_EQ(scripts[2], "globalThis.__ramifexHold(0,'b');");
  EXPECT_EQ(scripts[3], "globalThis.__ramifexHold(1,'" + piece + "');");
  EXPECT_EQ(scripts[4], "globalThis.__ramifexHold(1,'c');");
  EXPECT_EQ(scripts[5], "globalThis.__ramifexDeliver(['" + piece + "',[4,{held:0,pieces:3}],{held:1,pieces:2}]);");
}

// A real script engine runs the delivery script: every text arrives byte for byte, whatever
// quotes, backslashes, control characters, line separators or characters beyond ASCII (of
// every UTF-8 length) it holds, and bytes that are not UTF-8 arrive as U+FFFD. The script
// itself is ASCII, which WebKit carries at a byte a character.
TEST(BridgeProtocol, EveryTextReachesTheTransportUnchangedThroughAnAsciiScript) {
  struct Case {
    PageItem item;
    std::optional<std::string> arrives;  // none: as it was sent
  };
  const auto unchanged = std::nullopt;
  const Case cases[] = {
      {{std::nullopt, R"({"event":"canvas:notice","payload":"it's a \\ back\"slash"})"}, unchanged},
      {{3, "{\"id\":3,\"ok\":true,\"value\":\"\u2028\u2029 \u2027 caf\u00e9 \U0001F333 '\\\\'\"}"}, unchanged},
      {{std::nullopt, "control \n\r\t\x01\x1f characters"}, unchanged},
      {{std::nullopt, "\u00a9 \u0800 \uffff \U00010000 \U0010FFFF \u6f22\u5b57 \u2014"}, unchanged},
      {{std::nullopt, "a lone \x80, a cut \xe6\xbc and \xf0\x9f\x8c"}, "a lone \uFFFD, a cut \uFFFD\uFFFD and \uFFFD\uFFFD\uFFFD"},
      {{std::nullopt, "overlong \xc0\xaf, a surrogate \xed\xa0\x80, past the last \xf4\x90\x80\x80"},
       "overlong \uFFFD\uFFFD, a surrogate \uFFFD\uFFFD\uFFFD, past the last \uFFFD\uFFFD\uFFFD\uFFFD"},
      {{std::nullopt, "ends in a lead \xe2"}, "ends in a lead \uFFFD"},
  };
  std::vector<PageItem> items;
  for (const auto& c : cases) items.push_back(c.item);
  const auto scripts = delivery_scripts(items);
  ASSERT_EQ(scripts.size(), 1u);
  const std::string& script = scripts.front();
  EXPECT_TRUE(std::ranges::all_of(script, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  JSCContext* context = jsc_context_new();
  g_object_unref(jsc_context_evaluate(
      context, "globalThis.__ramifexDeliver = (items) => { globalThis.taken = JSON.stringify(items); };", -1));
  g_object_unref(jsc_context_evaluate(context, script.c_str(), -1));
  JSCValue* taken = jsc_context_evaluate(context, "taken", -1);
  char* text = jsc_value_to_string(taken);
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& c : cases) {
    const std::string& arrives = c.arrives.value_or(c.item.text);
    if (c.item.reply_to) expected.push_back({*c.item.reply_to, arrives});
    else expected.push_back(arrives);
  }
  EXPECT_EQ(nlohmann::json::parse(text), expected);
  g_free(text);
  g_object_unref(taken);
  g_object_unref(context);
}

// The window, the native handler and message channels as far as the transport uses them:
// each port's page end keeps the messages it receives, the window the details of the events
// dispatched on it by name, and the handler keeps the native calls.
constexpr const char* kTransportStage = R"js(
globalThis.nativeCalls = [];
globalThis.pageEnds = {};
globalThis.dispatched = {};
let connect;
globalThis.window = {
  webkit: { messageHandlers: { ramifex: { postMessage: (text) => nativeCalls.push(JSON.parse(text)) } } },
  addEventListener: (type, listener) => { connect = listener; },
  postMessage: (data, origin, ports) => { pageEnds[data.nonce] = ports[0]; },
  dispatchEvent: (event) => { (dispatched[event.type] ??= []).push(event.detail); },
};
globalThis.CustomEvent = class {
  constructor(type, init) {
    this.type = type;
    this.detail = init.detail;
  }
};
globalThis.location = { origin: "ramifex://app" };
globalThis.MessageChannel = class {
  constructor() {
    const transportEnd = {};
    const pageEnd = { received: [], postMessage: (data) => transportEnd.onmessage({ data }) };
    transportEnd.postMessage = (data) => pageEnd.received.push(data);
    this.port1 = transportEnd;
    this.port2 = pageEnd;
  }
};
globalThis.connectPage = (nonce) => connect({ source: window, data: { ramifexBridge: "connect", nonce } });
)js";

// Runs a delivery's scripts in order, as the web view does.
void run_scripts(JSCContext* context, const std::vector<std::string>& scripts) {
  for (const auto& script : scripts) {
    g_object_unref(jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size())));
  }
}

std::string evaluate_to_json(JSCContext* context, const std::string& script) {
  JSCValue* value = jsc_context_evaluate(context, script.c_str(), -1);
  char* text = jsc_value_to_json(value, 0);
  std::string result = text ? text : "null";
  g_free(text);
  g_object_unref(value);
  return result;
}

// A script engine holding the stage and the real transport, with the token "feedface".
JSCContext* transport_context() {
  JSCContext* context = jsc_context_new();
  g_object_unref(jsc_context_evaluate(context, kTransportStage, -1));
  g_object_unref(jsc_context_evaluate(context, bridge_script("feedface", {}).c_str(), -1));
  return context;
}

// The real transport between two connected ports, each with a call under the same page id:
// a drain reaches each port as one message, events to both and each reply only to the port
// that called, under the page's own id, in the order the drain took them; a reply to a call
// no port made is dropped.
TEST(BridgeProtocol, TheTransportHandsEachPortOneBatchInOrder) {
  JSCContext* context = transport_context();
  g_object_unref(jsc_context_evaluate(context, R"js(
    connectPage("page");
    connectPage("driver");
    pageEnds.page.postMessage({ id: 7, cmd: "canvas_open", args: { path: "/c" } });
    pageEnds.driver.postMessage({ id: 7, cmd: "settings_get" });
  )js", -1));
  auto calls = nlohmann::json::parse(evaluate_to_json(context, "nativeCalls"));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], nlohmann::json({{"token", "feedface"}, {"ready", true}}));
  EXPECT_EQ(calls[2], nlohmann::json({{"token", "feedface"}, {"id", 1}, {"cmd", "canvas_open"}, {"args", {{"path", "/c"}}}}));
  EXPECT_EQ(calls[3], nlohmann::json({{"token", "feedface"}, {"id", 2}, {"cmd", "settings_get"}}));

  const std::string before = R"({"event":"canvas:changed","payload":{"revision":2}})";
  const std::string after = R"({"event":"canvas:notice","payload":"saved"})";
  const std::string page_reply = R"({"id":1,"ok":true,"value":"it's the page's"})";
  const std::string driver_reply = R"({"id":2,"ok":false,"error":"the driver's"})";
  run_scripts(context, delivery_scripts({{std::nullopt, before}, {2, driver_reply}, {99, "{}"}, {1, page_reply},
                                         {std::nullopt, after}}));
  EXPECT_EQ(nlohmann::json::parse(evaluate_to_json(context, "pageEnds.page.received")),
            nlohmann::json::array({nlohmann::json::array({before, {7, page_reply}, after})}));
  EXPECT_EQ(nlohmann::json::parse(evaluate_to_json(context, "pageEnds.driver.received")),
            nlohmann::json::array({nlohmann::json::array({before, {7, driver_reply}, after})}));

  // Each call is answered once: a second reply under an answered id reaches no port.
  run_scripts(context, delivery_scripts({{1, page_reply}}));
  EXPECT_EQ(evaluate_to_json(context, "pageEnds.page.received.length"), "1");
  g_object_unref(context);
}

// A text whose bytes from `at` on are `rest`, after ASCII filler: put at a piece's end, a
// character of several bytes lies across the place where the piece would be cut.
std::string across(std::size_t at, std::string_view rest) { return std::string(at, 'x') + std::string(rest); }

// What a port's page end received, with every null filled from the texts handed to that port
// by event, in order, as the page does.
std::string received_texts(JSCContext* context, std::string_view nonce) {
  const std::string script = fmt::format(R"js(
    (() => {{
      const carried = [...(dispatched["ramifex-text:{0}"] ?? [])];
      const text = (entry) => entry ?? carried.shift();
      return pageEnds["{0}"].received.map((batch) =>
        batch.map((delivery) => (Array.isArray(delivery) ? [delivery[0], text(delivery[1])] : text(delivery))));
    }})()
  )js", nonce);
  return evaluate_to_json(context, script);
}

// Large texts between small ones, through the real transport: each is handed to the page by an
// event of its port, null in its place in the batch, and every batch filled from them has
// every text whole and in order, characters cut nowhere; small texts stay in the batch.
// Pieces the delivery does not name, or a text that lacks a piece (its first pieces went to a
// document that has since been replaced), are dropped and the rest of the delivery arrives;
// held pieces serve one delivery only.
TEST(BridgeProtocol, LargeTextsArriveWholeInOrderAndHeldPiecesServeOneDelivery) {
  JSCContext* context = transport_context();
  g_object_unref(jsc_context_evaluate(context, R"js(
    connectPage("page");
    connectPage("driver");
    pageEnds.page.postMessage({ id: 1, cmd: "canvas_open" });
    pageEnds.page.postMessage({ id: 2, cmd: "canvas_open" });
  )js", -1));
  const std::string small = R"({"event":"turn:delta","payload":{"text":"it's"}})";
  const std::string view = across(kHeldPieceBytes - 1, "\u6f22 and '\\' ") + across(kHeldPieceBytes - 2, "\U0001F333 end");
  const std::string reply = across(kHeldPieceBytes - 1, "\u00e9\u2028");
  const std::vector<PageItem> items = {
      {std::nullopt, small}, {std::nullopt, view}, {std::nullopt, small}, {1, reply}, {std::nullopt, small}};
  const auto scripts = delivery_scripts(items);
  ASSERT_GT(scripts.size(), 4u);
  run_scripts(context, scripts);
  EXPECT_EQ(nlohmann::json::parse(evaluate_to_json(context, "pageEnds.page.received")),
            nlohmann::json::array({{small, nullptr, small, {1, nullptr}, small}}));
  EXPECT_EQ(nlohmann::json::parse(received_texts(context, "page")),
            nlohmann::json::array({{small, view, small, {1, reply}, small}}));
  EXPECT_EQ(nlohmann::json::parse(received_texts(context, "driver")),
            nlohmann::json::array({{small, view, small, small}}));

  // A delivery whose first piece never came: that text is dropped, the rest arrives.
  run_scripts(context, std::vector(scripts.begin() + 1, scripts.end()));
  EXPECT_EQ(nlohmann::json::parse(evaluate_to_json(context, "pageEnds.page.received[1]")),
            nlohmann::json::array({small, small, small}));

  // Pieces left over, or named a second time, or never sent: nothing arrives in their place.
  g_object_unref(jsc_context_evaluate(context, "__ramifexHold(0, 'left over'); __ramifexDeliver([]);", -1));
  g_object_unref(jsc_context_evaluate(
      context, "__ramifexDeliver([{held: 0, pieces: 1}, [2, {held: 7, pieces: 1}], 'after']);", -1));
  EXPECT_EQ(nlohmann::json::parse(evaluate_to_json(context, "pageEnds.page.received.slice(2)")),
            nlohmann::json::array({nlohmann::json::array({"after"})}));
  EXPECT_EQ(evaluate_to_json(context, "[dispatched['ramifex-text:page'].length, dispatched['ramifex-text:driver'].length]"),
            "[2,1]");
  g_object_unref(context);
}

}  // namespace
}  // namespace ramifex::shell

/*
 * Checks that routing a line without a full parse gives the same result as parsing it.
 * parsed_route() works out the expected kind and thread id from the parsed value, and
 * expect_agreement() holds both the quick scan and CodexLineScanner to it. The quick scan may
 * decline a line, but the scanner must match for each line it is given, including malformed ones.
 * The tests feed in usual lines, grammar edges, systematically damaged lines and deep nesting.
 */
#include "core/providers/codex_quick_scan.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ramifex::providers {
namespace {

using nlohmann::json;

// A route with its own copy of the thread id, comparable field by field.
struct Route {
  CodexLineKind kind;
  std::optional<std::string> thread_id;
  bool operator==(const Route&) const = default;
};

// Copies the thread id within the calling expression, so the comparison does not depend on how
// long the scanner or its result lives.
std::optional<Route> owned(const std::optional<CodexLineRoute>& route) {
  if (!route) return std::nullopt;
  return Route{route->kind, route->thread_id ? std::optional<std::string>(*route->thread_id) : std::nullopt};
}

// The route read off the parsed value: what both scans must agree with.
std::optional<Route> parsed_route(std::string_view line) {
  // With exceptions switched off, malformed text gives a discarded value, which stands for a line
  // without a route.
  const json value = json::parse(line, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  // The fallback for valid JSON without a text method: even "1" or "[]" is a Response here.
  Route route{CodexLineKind::Response, std::nullopt};
  if (!value.is_object() || !value.contains("method") || !value["method"].is_string()) return route;
  // A null id counts as none, so such a line is a Notification.
  const bool has_id = value.contains("id") && !value["id"].is_null();
  route.kind = has_id ? CodexLineKind::ServerRequest : CodexLineKind::Notification;
  // A thread id is reported for notifications alone. The usual item/tool/call line names "th1" and
  // still gets a route without a thread.
  if (route.kind == CodexLineKind::Notification && value.contains("params") && value["params"].is_object()) {
    const json& params = value["params"];
    if (params.contains("threadId") && params["threadId"].is_string()) route.thread_id = params["threadId"];
  }
  return route;
}

// The quick scan may leave a line to the general reader, but never answers differently; the
// scanner as a whole answers as the parsed value does.
void expect_agreement(std::string_view line) {
  const std::optional<Route> expected = parsed_route(line);
  EXPECT_EQ(owned(CodexLineScanner().scan(line)), expected) << line;
  // No answer from the quick scan is accepted even for valid JSON; an answer that differs is not.
  if (const std::optional<Route> quick = owned(quick_codex_route(line))) {
    EXPECT_EQ(quick, expected) << line;
  }
}

// Together these cover the three kinds, escapes, raw UTF-8 of two to four bytes and blanks around
// tokens. The damage test changes them at every position, so a long new line makes it noticeably
// slower.
const std::vector<std::string> kUsualLines = {
    R"({"jsonrpc":"2.0","method":"item/agentMessage/delta","params":{"delta":"a few words","itemId":"msg_1","threadId":"th1","turnId":"tu1"}})",
    R"({"id":7,"jsonrpc":"2.0","method":"item/tool/call","params":{"threadId":"th1"}})",
    R"({"id":3,"jsonrpc":"2.0","result":{"thread":{"id":"th1"},"model":"gpt","usage":[1,-2,0.5,true,false,null]}})",
    R"({"method":"turn/completed","params":{"threadId":"th2","turn":{"id":"tu1","status":"failed"},"error":{}}})",
    "{\"method\":\"d\",\"params\":{\"delta\":\"\\\"quoted\\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u00e9 \\uD83D\\uDE00 caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80\",\"threadId\":\"th3\"}}",
    " \t{ \"method\" : \"x\" , \"params\" : { \"threadId\" : \"th4\" } } \r",
};

TEST(CodexQuickScan, DecidesTheUsualLinesAsTheParsedValue) {
  for (const std::string& line : kUsualLines) {
    // The quick scan may not decline these, so a line added to the list has to be one it decides
    // by itself.
    EXPECT_TRUE(quick_codex_route(line)) << line;
    expect_agreement(line);
  }
}

// Lines at the edges of the grammar, valid or not: each is judged as the parsed value has it,
// whichever scan takes it.
TEST(CodexQuickScan, AgreesAtTheEdgesOfTheGrammar) {
  const std::vector<std::string> lines = {
      "", " ", "{", "}", "{}", "[]", "[", "\"x\"", "1", "-0", "-", "01", "1.", "1.5", "-1.25", "1e5", "1E+5",
      "1e400", std::string(400, '9'), std::string(299, '9'), "0x1", "+1", ".5", "true", "tru", "nul", "nullx",
      "{\"a\":1,}", "[1,]", "{,}", "{\"a\"1}", "{\"a\":}", "{1:2}", "{\"a\":1 \"b\":2}", "[1 2]", "{} {}",
      "\xef\xbb\xbf{\"method\":\"x\"}", "{\"method\":\"x\"}\n", "{\"method\":\"x\"}\x0b", "{\"method\":\"x\"}\x00",
      "{\"a\":\"\x01\"}", "{\"a\":\"\x7f\"}", "{\"a\":\"\\x\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"\\u12g4\"}",
      "{\"a\":\"\\uDC00\"}", "{\"a\":\"\\uD800\"}", "{\"a\":\"\\uD800x\"}", "{\"a\":\"\\uD800\\u0041\"}",
      "{\"a\":\"\\uDBFF\\uDFFF\"}", "{\"a\":\"\\u0000\"}", "{\"a\":\"\xc0\xaf\"}", "{\"a\":\"\xc2\x80\"}",
      "{\"a\":\"\xe0\x9f\xbf\"}", "{\"a\":\"\xe0\xa0\x80\"}", "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":\"\xed\x9f\xbf\"}",
      "{\"a\":\"\xf0\x8f\xbf\xbf\"}", "{\"a\":\"\xf4\x8f\xbf\xbf\"}", "{\"a\":\"\xf4\x90\x80\x80\"}",
      "{\"a\":\"\xf5\x80\x80\x80\"}", "{\"a\":\"\xc3\"}", "{\"a\":\"\xe2\x80\"}", "{\"a\":\"\x80\"}",
      R"({"\u006dethod":"x","params":{"threadId":"a"}})", R"({"method":"x","params":{"thread\u0049d":"a"}})",
      R"({"method":"x","params":{"threadId":"t\u0068"}})", R"({"method":"x","params":{"threadId":"a\"b"}})",
      R"({"method":"x","id":null,"id":1})", R"({"method":"x","id":1,"id":null})", R"({"method":1,"method":"x"})",
      R"({"method":"x","method":2})", R"({"method":"x","params":{"threadId":"a","threadId":"b"}})",
      R"({"method":"x","params":{"threadId":"a"},"params":{}})", R"({"method":"x","params":[],"params":{"threadId":"c"}})",
      R"({"method":"x","params":{"a":{"threadId":"b"},"threadId":"c"}})", R"({"method":"x","params":{"a":[{}],"threadId":"c"}})",
      R"([{"method":"x","params":{"threadId":"a"}}])", R"({"a":{"method":"x"}})",
  };
  for (const std::string& line : lines) expect_agreement(line);
}

// Every byte of the usual lines replaced by each byte the grammar gives a meaning to, and each
// byte removed: whatever the scans make of the damaged line, the parsed value agrees.
TEST(CodexQuickScan, AgreesOnDamagedLines) {
  constexpr char kBytes[] = "\"\\{}[],:0-1e.u tnf\x00\x1f\x7f\x80\xbf\xc0\xc2\xe0\xed\xf0\xf4\xff";
  // The list contains a zero byte, so its length comes from the array; reading it as a C string
  // would stop there. The 1 taken off is the closing zero.
  const std::string replacements(kBytes, sizeof kBytes - 1);
  for (const std::string& line : kUsualLines) {
    for (std::size_t at = 0; at < line.size(); ++at) {
      for (char byte : replacements) {
        // A fresh copy each time, so a line has one damaged byte and the damage does not add up.
        std::string damaged = line;
        damaged[at] = byte;
        expect_agreement(damaged);
      }
      // At the last byte, at + 1 equals the size, for which substr gives an empty string instead
      // of throwing.
      expect_agreement(line.substr(0, at) + line.substr(at + 1));
    }
  }
}

TEST(CodexQuickScan, LeavesDeepNestingToTheGeneralReader) {
  // Makes valid JSON of the wanted depth: nested(2) is "[[]]".
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The limit itself is still accepted and one level more is declined, which pins the boundary
  // from both sides.
  EXPECT_TRUE(quick_codex_route(nested(kCodexMaxLineDepth)));
  EXPECT_FALSE(quick_codex_route(nested(kCodexMaxLineDepth + 1)));
}

}  // namespace
}  // namespace ramifex::providers

/*
 * Checks the pure text side of the Codex protocol: building request, notification and refusal
 * lines, parsing received ones, and deciding what a line is and whom it concerns. No process or
 * provider takes part; literal lines go in and values are compared. A line's kind and thread come
 * from a scanner, while response ids, the turn check and error texts work on a parsed value or a
 * plain string. Most tests are tables, so a new rule usually means a new row.
 */
#include "core/providers/codex_wire.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ramifex::providers {
namespace {

using nlohmann::json;

TEST(CodexWire, LinesAreCompactWithSortedKeys) {
  // The whole text is compared, so key order and the lack of spaces are part of the contract, in
  // nested objects as well.
  EXPECT_EQ(codex_request_line(1, "initialize",
                               json{{"clientInfo", {{"name", "ramifex"}, {"title", "Ramifex"}, {"version", "0.1.2"}}}}),
            R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":"ramifex","title":"Ramifex","version":"0.1.2"}}})");
  EXPECT_EQ(codex_notification_line("initialized"), R"({"jsonrpc":"2.0","method":"initialized"})");
  EXPECT_EQ(codex_refusal_line(7),
            R"({"error":{"code":-32601,"message":"Ramifex does not support this request"},"id":7,"jsonrpc":"2.0"})");
  EXPECT_EQ(codex_refusal_line("abc"),
            R"({"error":{"code":-32601,"message":"Ramifex does not support this request"},"id":"abc","jsonrpc":"2.0"})");
  // The refusal hands back the id it was given, whatever JSON type it has; an object id merely
  // gets its keys sorted, from b, a to a, b.
  EXPECT_EQ(codex_refusal_line(json{{"b", 1}, {"a", 1.5}}),
            R"({"error":{"code":-32601,"message":"Ramifex does not support this request"},"id":{"a":1.5,"b":1},"jsonrpc":"2.0"})");
}

TEST(CodexWire, ParsesOneValueOnly) {
  EXPECT_TRUE(parse_codex_line(" \t{\"a\":1}\r\n"));
  EXPECT_TRUE(parse_codex_line("[1]"));
  // An empty line, an unfinished value, a second value, trailing text and a byte that is not valid
  // UTF-8 each make the whole line count as unreadable.
  for (const char* bad : {"", "\n", "{", "{} {}", "{\"a\":1} x", "nonsense", "{\"a\":\"\xff\"}"}) {
    EXPECT_FALSE(parse_codex_line(bad)) << bad;
  }
}

TEST(CodexWire, NestingBeyondTheLimitIsIgnored) {
  // Builds properly closed arrays, "[[]]" for depth 2, so depth is the only thing that can make
  // them fail. The limit itself is still accepted and one more is not.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_codex_line(nested(kCodexMaxLineDepth)));
  EXPECT_FALSE(parse_codex_line(nested(kCodexMaxLineDepth + 1)));
  EXPECT_FALSE(parse_codex_line(nested(100'000)));
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse_codex_line("{\"a\":\"" + std::string(1000, '[') + "\\\"\"}"));
}

TEST(CodexWire, ClassifiesLines) {
  struct Case {
    const char* line;
    CodexLineKind kind;
  };
  // A text "method" with an id other than null makes a server request, even beside a "result".
  // With no id or a null one it is a notification. Everything else counts as a response, including
  // a numeric method and a bare array.
  const Case cases[] = {
      {R"({"id":7,"method":"item/tool/call","params":{}})", CodexLineKind::ServerRequest},
      {R"({"id":"abc","method":"x"})", CodexLineKind::ServerRequest},
      {R"({"id":1,"method":"x","result":{}})", CodexLineKind::ServerRequest},
      {R"({"method":"x","params":{}})", CodexLineKind::Notification},
      {R"({"id":null,"method":"x"})", CodexLineKind::Notification},
      {R"({"id":1,"result":{}})", CodexLineKind::Response},
      {R"({"id":1,"method":5})", CodexLineKind::Response},
      {R"([1,2])", CodexLineKind::Response},
  };
  // One scanner reads all the lines in turn, so anything it carried over from one line would show
  // up in the next case.
  CodexLineScanner scanner;
  for (const Case& c : cases) {
    EXPECT_EQ(scanner.scan(c.line)->kind, c.kind) << c.line;
  }
}

// The thread is read without building the line's value, so it must come out as the parsed value
// has it: escapes decoded, a repeated key's last value, only a text directly in "params".
TEST(CodexWire, FindsTheThreadOfANotification) {
  struct Case {
    const char* line;
    std::optional<std::string_view> thread_id;
  };
  // Later keys win completely: "a" followed by null leaves no thread, and a second "params"
  // discards the thread found in the first, even when it is an array with a threadId inside. The
  // last case has an id, so it is no notification and gives no thread.
  const Case cases[] = {
      {R"({"method":"x","params":{"threadId":"th1"}})", "th1"},
      {R"({"params":{"turnId":"tu1","threadId":"th1"},"method":"x"})", "th1"},
      {R"({"method":"x","params":{"threadId":"th"}})", "th"},
      {R"({"method":"x","params":{"threadId":"a","threadId":"b"}})", "b"},
      {R"({"method":"x","params":{"threadId":"a","threadId":null}})", std::nullopt},
      {R"({"method":"x","params":{"threadId":"a"},"params":{}})", std::nullopt},
      {R"({"method":"x","params":{"threadId":"a"},"params":[{"threadId":"b"}]})", std::nullopt},
      {R"({"method":"x","params":{"threadId":7}})", std::nullopt},
      {R"({"method":"x","params":{"threadId":{"threadId":"a"}}})", std::nullopt},
      {R"({"method":"x","params":{"inner":{"threadId":"a"}}})", std::nullopt},
      {R"({"method":"x","result":{"threadId":"a"},"threadId":"b"})", std::nullopt},
      {R"({"id":1,"method":"x","params":{"threadId":"a"}})", std::nullopt},
  };
  CodexLineScanner scanner;
  for (const Case& c : cases) {
    EXPECT_EQ(scanner.scan(c.line)->thread_id, c.thread_id) << c.line;
  }
}

TEST(CodexWire, OnlyNonNegativeIntegerIdsMatch) {
  EXPECT_EQ(codex_response_id(json::parse(R"({"id":0})")), 0u);
  EXPECT_EQ(codex_response_id(json::parse(R"({"id":12})")), 12u);
  // 1e0 equals 1 but is parsed as a floating-point number, so it matches no request, just like the
  // text "1".
  for (const char* line : {R"({"id":-1})", R"({"id":1.5})", R"({"id":"1"})", R"({"id":1e0})", R"({})"}) {
    EXPECT_FALSE(codex_response_id(json::parse(line))) << line;
  }
}

TEST(CodexWire, IsForTurn) {
  struct Case {
    const char* notification;
    bool expected;
  };
  // For turn/completed only turn.id decides: with turn.id tu2 and turnId tu1 the answer is false,
  // and without a turn object the differing turnId is ignored. Other notifications go by turnId.
  // An id that is absent or not text rules nothing out, so the result is true.
  const Case cases[] = {
      {R"({"method":"item/agentMessage/delta","params":{"turnId":"tu1"}})", true},
      {R"({"method":"item/agentMessage/delta","params":{"turnId":"tu2"}})", false},
      {R"({"method":"item/agentMessage/delta","params":{}})", true},
      {R"({"method":"item/agentMessage/delta","params":{"turnId":7}})", true},
      {R"({"method":"turn/completed","params":{"turn":{"id":"tu1"},"turnId":"tu2"}})", true},
      {R"({"method":"turn/completed","params":{"turn":{"id":"tu2"},"turnId":"tu1"}})", false},
      {R"({"method":"turn/completed","params":{"turnId":"tu2"}})", true},
      {R"({"params":{"turnId":"tu2"}})", false},
      {R"({"method":3,"params":{"turnId":"tu1"}})", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_for_turn(json::parse(c.notification), "tu1"), c.expected) << c.notification;
  }
}

TEST(CodexWire, ErrorMessage) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A text in error.message is the candidate, otherwise a text in message. If the candidate is
  // blank, the input comes back whole: with error.message "  " the "outer" beside it is not tried.
  // With error.message 5 the candidate is " outer ", returned with its spaces.
  const Case cases[] = {
      {"plain words", "plain words"},
      {R"({"error":{"message":"inner"}})", "inner"},
      // A blank inner message is the candidate all the same.
      {R"({"error":{"message":"  "},"message":"outer"})", R"({"error":{"message":"  "},"message":"outer"})"},
      {R"({"error":{"message":5},"message":" outer "})", " outer "},
      {R"({"message":"   "})", R"({"message":"   "})"},
      {R"({"detail":"x"})", R"({"detail":"x"})"},
      {R"(["message"])", R"(["message"])"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codex_error_message(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace ramifex::providers

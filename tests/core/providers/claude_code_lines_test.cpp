// What the Claude Code program's output lines become: text, resets after tool use, web
// activity, failed and successful results, a reply cut at the length limit, lines broken by a
// rate-limit status object, and the lines that mean nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/providers/claude_code_sessions.hpp"
#include "tests/support/claude_code_fixture.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using nlohmann::json;
using testing::ClaudeCodeTest;
using testing::assistant_turn;
using testing::user_turn;
using testing::events::activity;
using testing::events::delta;
using testing::events::done;
using testing::events::error;
using testing::events::reset;

// The helpers build the JSON lines the program would print, step_of() turns them into steps for
// the fake, and each test compares the resulting events and the text that would be stored. Lines
// for the broken-line cases are made by cutting the dumped text, so the search patterns depend on
// nlohmann's dump: keys in alphabetical order and no spaces. Most of the expected behaviour sits
// in the table of LineSequencesTable, whose cases each run against a new provider.
json event_line(json event) {
  return {{"type", "stream_event"}, {"event", std::move(event)}, {"parent_tool_use_id", nullptr}};
}
json text_line(std::string text) { return testing::text_delta_line(std::move(text)); }
// A tool block has two effects. Web search and web fetch, in either spelling, show an activity,
// while a tool such as Bash shows nothing; but after any of them each later message_start gives a
// reset, not just the first one.
json tool_line(std::string type, std::string name) {
  return event_line({{"type", "content_block_start"}, {"index", 1},
                     {"content_block", {{"type", type}, {"id", "tu_1"}, {"name", name}, {"input", json::object()}}}});
}
json message_start() { return event_line({{"type", "message_start"}, {"message", {{"role", "assistant"}}}}); }
// The stop reason comes on a line of its own before the result, so it has to be remembered until
// then, and the latest one counts: max_tokens followed by end_turn is no length limit. If
// max_tokens is last, a failed result still ends as done when there is text since the last reset,
// and as the length-limit error when there is none.
json stop_line(std::string reason) {
  return event_line({{"type", "message_delta"}, {"delta", {{"type", "message_delta"}, {"stop_reason", reason}}},
                     {"usage", {{"output_tokens", 5}}}});
}
// The given fields overwrite the defaults. A result fails if is_error is the JSON value true or if
// the subtype names an error, even with is_error false; the string "true" does not count.
json result(json fields) {
  json line = {{"type", "result"}, {"subtype", "success"}, {"is_error", false}};
  line.update(fields);
  return line;
}
// No subtype is set unless the case gives one. The error text is the first usable of the trimmed
// result, the non-blank error strings joined with "; ", and the subtype; with none of them it says
// unknown. For example, errors of "a", 5 and "b" give "a; b".
json failed(json fields) {
  json line = {{"type", "result"}, {"is_error", true}};
  line.update(fields);
  return line;
}

// A line of raw bytes, which need not be UTF-8.
json raw_line(std::string_view bytes) {
  // The bytes go to the fake as hex because dump() throws on a string that is not UTF-8. The line
  // feed has to be part of them, whereas plain string steps are handed over without one.
  std::string hex;
  // The unsigned type matters: as a plain signed char, 0xFF would be formatted as a negative
  // number instead of ff.
  for (unsigned char c : std::string(bytes) + "\n") hex += fmt::format("{:02x}", c);
  return {{"hex", hex}};
}

// The program's rate-limit status object. Its strings hold a closing brace, an escaped quote and
// a final backslash, none of which ends it.
constexpr std::string_view kRateLimitEvent =
    R"({"type":"rate_limit_event","rate_limit_info":{"status":"allowed","resetsAt":1766000000,)"
    R"("note":"a \"}\" and a \\"},"uuid":"u1"})";

// The line as the program writes it, with `object` written into it right after `after`.
std::string spliced(const json& line, std::string_view after, std::string_view object) {
  // `after` must occur in the dumped line, and its first occurrence is used. With "text":"l as the
  // pattern, the object lands between the l and the o of "lo".
  std::string text = line.dump();
  return text.insert(text.find(after) + after.size(), object);
}

// The line cut right after `after` by `object` written with a line feed of its own, as the
// program writes it: the part before the cut ending with the object, then the rest, as two lines.
std::string first_half(const json& line, std::string_view after, std::string_view object) {
  const std::string text = line.dump();
  // Together with second_half() for the same line and `after`, this gives the line's full text
  // with only the object added, so removing the object and joining the two restores it.
  return text.substr(0, text.find(after) + after.size()).append(object);
}
std::string second_half(const json& line, std::string_view after) {
  const std::string text = line.dump();
  return text.substr(text.find(after) + after.size());
}

// The fake's step for one line: a string is written as it is.
json step_of(const json& line) {
  // Strings pass unchanged, which lets a case send text that is no JSON at all. An object with
  // "hex" is already a step, and other values are dumped to the text of one line.
  if (line.is_string() || line.contains("hex")) return line;
  return line.dump();
}

using ClaudeCodeLinesTest = ClaudeCodeTest;

TEST_F(ClaudeCodeLinesTest, LineSequencesTable) {
  // `events` is the full sequence the reply must give, and `stored` is the text that remains once
  // everything before the last reset has been discarded.
  struct Case {
    const char* name;
    std::vector<json> lines;  // a string is written as it is
    std::vector<StreamEvent> events;
    std::string stored;
  };
  // Its usage is what the many done(10, 5) below refer to. A result without usage gives done(0,
  // 0).
  const json ok = result({{"usage", {{"input_tokens", 10}, {"output_tokens", 5}}}});
  // A line broken by the status object, cut so that the object does not end within it, or with
  // more after the object than the rest of the line.
  const std::string broken = spliced(text_line("lost"), R"("text":"lo)", kRateLimitEvent);
  // The offset just past the object. Cutting one byte earlier leaves the object without its
  // closing brace, and adding a brace after it leaves something behind the object. Neither counts
  // as a first half, so the remainder of the line must not be joined to them.
  const std::size_t object_end = broken.find(kRateLimitEvent) + kRateLimitEvent.size();
  // A character of two bytes cut in two by the object.
  const std::string two_bytes = text_line("\u00e9").dump();
  // In UTF-8 é is C3 A9, so this finds its second byte. Each half alone is invalid UTF-8, so they
  // must be joined as bytes before anything replaces invalid ones.
  const std::size_t character_cut = two_bytes.find('\xA9');
  // Input tokens are the sum of the plain, cache-creation and cache-read counts: 1 + 20 + 300
  // gives 321. The sum saturates, so UINT64_MAX + 5 stays UINT64_MAX, and counts such as -1, 2.0
  // or "9" are taken as 0. Lines with a parent_tool_use_id belong to a sub-task and affect neither
  // text nor stop reason. A held first half waits for just the next line: it is joined if that
  // completes it, and dropped if the next line is whole, is junk or is another first half.
  const Case cases[] = {
      {"text after a tool use replaces the text before it",
       {message_start(), text_line("Let me look."), tool_line("tool_use", "WebSearch"), message_start(),
        text_line("Found "), text_line("it."), ok},
       {delta("Let me look."), activity("Searching the web…"), reset(), delta("Found "), delta("it."), done(10, 5)},
       "Found it."},
      {"every message start after a tool use resets",
       {tool_line("server_tool_use", "web_fetch"), message_start(), text_line("a"), message_start(), text_line("b"), ok},
       {activity("Reading a web page…"), reset(), delta("a"), reset(), delta("b"), done(10, 5)},
       "b"},
      {"other tools show nothing but still reset",
       {tool_line("tool_use", "Bash"), tool_line("tool_use", "web_search"), tool_line("server_tool_use", "WebFetch"),
        message_start(), ok},
       {activity("Searching the web…"), activity("Reading a web page…"), reset(), done(10, 5)},
       ""},
      {"a message start without a tool use, and empty text",
       {message_start(), text_line(""), text_line("x"), ok},
       {delta(""), delta("x"), done(10, 5)},
       "x"},
      {"lines that mean nothing",
       {"not json", "[1,2]", "", R"({"type":5})", R"({"type":"system","subtype":"init"})",
        R"({"type":"assistant","message":{}})",
        json{{"type", "stream_event"}, {"event", text_line("sub-task")["event"]}, {"parent_tool_use_id", "tu_9"}},
        event_line({{"type", "content_block_delta"}, {"delta", {{"type", "input_json_delta"}, {"partial_json", "{"}}}}),
        event_line({{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", 5}}}}),
        event_line({{"type", "content_block_start"}, {"content_block", {{"type", "text"}}}}), message_start(),
        R"({"type":"stream_event"})", text_line("kept"), ok},
       {delta("kept"), done(10, 5)},
       "kept"},
      {"trailing white space and invalid UTF-8",
       {text_line("a").dump() + " \t\r",
        raw_line(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"b)"
                 "\xFF"
                 R"("}},"parent_tool_use_id":null})"),
        ok},
       {delta("a"), delta("b\xEF\xBF\xBD"), done(10, 5)},
       "ab\xEF\xBF\xBD"},
      {"nothing is read after the result",
       {text_line("a"), ok, text_line("late")},
       {delta("a"), done(10, 5)},
       "a"},
      {"a trimmed result text", {text_line("a"), failed({{"result", "  Overloaded \n"}, {"errors", {"x"}}})},
       {delta("a"), error("Overloaded")}, "a"},
      {"the error strings joined", {failed({{"result", "   "}, {"errors", {"a", 5, "b"}}})}, {error("a; b")}, ""},
      {"the subtype", {failed({{"errors", {"  "}}, {"subtype", "error_max_turns"}})},
       {error("Claude Code reported an error (error_max_turns)")}, ""},
      {"no usable text", {failed({{"result", 7}})}, {error("Claude Code reported an error (unknown)")}, ""},
      {"an error subtype without is_error",
       {result({{"subtype", "error_during_execution"}, {"errors", {"API error: Overloaded"}}})},
       {error("API error: Overloaded")}, ""},
      {"is_error that is not the JSON value true", {result({{"is_error", "true"}, {"subtype", 3}})}, {done(0, 0)}, ""},
      {"no usage", {R"({"type":"result"})"}, {done(0, 0)}, ""},
      {"usage and an integer cost",
       {result({{"usage", {{"input_tokens", 1}, {"cache_creation_input_tokens", 20}, {"cache_read_input_tokens", 300},
                           {"output_tokens", 7}}},
                {"total_cost_usd", 1}})},
       {done(321, 7, 1.0)}, ""},
      {"counts that are not non-negative integers",
       {result({{"usage", {{"input_tokens", -1}, {"cache_read_input_tokens", 2.0}, {"output_tokens", "9"}}},
                {"total_cost_usd", "0.5"}})},
       {done(0, 0)}, ""},
      {"a reply cut at the length limit keeps its text, usage and cost",
       {message_start(), text_line("Half an "), text_line("answer"), stop_line("max_tokens"),
        failed({{"subtype", "success"}, {"result", ""}, {"usage", {{"input_tokens", 10}, {"output_tokens", 5}}},
                {"total_cost_usd", 0.5}})},
       {delta("Half an "), delta("answer"), done(10, 5, 0.5)},
       "Half an answer"},
      {"cut at the length limit before any text",
       {message_start(), stop_line("max_tokens"), failed({{"subtype", "success"}, {"result", ""}})},
       {error("Claude Code stopped at the reply's length limit before writing anything.")},
       ""},
      {"cut at the length limit with only empty text since the last reset",
       {text_line("Let me look."), tool_line("tool_use", "WebSearch"), message_start(), text_line(""),
        stop_line("max_tokens"), failed({{"result", "Output limit"}})},
       {delta("Let me look."), activity("Searching the web…"), reset(), delta(""),
        error("Claude Code stopped at the reply's length limit before writing anything.")},
       ""},
      {"an error after any other last stop reason keeps its text",
       {text_line("a"), stop_line("max_tokens"), stop_line("end_turn"), failed({{"errors", {"API Error: 500"}}})},
       {delta("a"), error("API Error: 500")},
       "a"},
      {"a sub-task's length limit is not the reply's",
       {text_line("a"),
        json{{"type", "stream_event"}, {"event", stop_line("max_tokens")["event"]}, {"parent_tool_use_id", "tu_9"}},
        failed({{"result", "Overloaded"}})},
       {delta("a"), error("Overloaded")},
       "a"},
      {"the length limit with an error subtype but no error flag",
       {text_line("a"), stop_line("max_tokens"),
        result({{"subtype", "error_during_execution"}, {"errors", {"boom"}}})},
       {delta("a"), error("boom")},
       "a"},
      {"a rate-limit status object written into lines",
       {text_line("Hel"), spliced(text_line("lo"), R"("text":"l)", kRateLimitEvent),
        spliced(text_line(" there"), R"("index":)", kRateLimitEvent), ok},
       {delta("Hel"), delta("lo"), delta(" there"), done(10, 5)},
       "Hello there"},
      {"lines that stay broken without the status object",
       {text_line("a"), broken.substr(0, object_end - 1), broken.substr(0, object_end) + "}", broken.substr(object_end),
        text_line("b"), ok},
       {delta("a"), delta("b"), done(10, 5)},
       "ab"},
      {"a status object with its own line feed cuts a line inside a string",
       {text_line("Hel"), first_half(text_line("lo"), R"("text":"l)", kRateLimitEvent),
        second_half(text_line("lo"), R"("text":"l)"), text_line("!"), ok},
       {delta("Hel"), delta("lo"), delta("!"), done(10, 5)},
       "Hello!"},
      {"a status object with its own line feed cuts a line between members",
       {first_half(text_line("one"), R"("index":0,)", kRateLimitEvent), second_half(text_line("one"), R"("index":0,)"),
        first_half(text_line(" two"), "{", kRateLimitEvent), second_half(text_line(" two"), "{"), ok},
       {delta("one"), delta(" two"), done(10, 5)},
       "one two"},
      {"a status object with its own line feed cuts a character in two",
       {raw_line(two_bytes.substr(0, character_cut) + std::string(kRateLimitEvent)),
        raw_line(two_bytes.substr(character_cut)), ok},
       {delta("\u00e9"), done(10, 5)},
       "\u00e9"},
      {"a first half that makes no line with the next is dropped with it",
       {first_half(text_line("lost"), R"("text":"lo)", kRateLimitEvent), "not json", text_line("a"), ok},
       {delta("a"), done(10, 5)},
       "a"},
      {"a first half followed by a whole line: the whole line is read",
       {first_half(text_line("lost"), R"("text":"lo)", kRateLimitEvent), text_line("a"),
        first_half(text_line("lost"), R"("text":"lo)", kRateLimitEvent), ok},
       {delta("a"), done(10, 5)},
       "a"},
      {"a first half followed by another: only the later one is held",
       {first_half(text_line("lost"), R"("text":"lo)", kRateLimitEvent),
        first_half(text_line("kept"), R"("text":"ke)", kRateLimitEvent), second_half(text_line("kept"), R"("text":"ke)"),
        ok},
       {delta("kept"), done(10, 5)},
       "kept"},
      {"a rate-limit status object on a line of its own",
       {std::string(kRateLimitEvent), text_line("a"), std::string(kRateLimitEvent), ok},
       {delta("a"), done(10, 5)},
       "a"},
      {"a saturating sum and a fractional cost",
       {result({{"usage", {{"input_tokens", UINT64_MAX}, {"cache_read_input_tokens", 5}}}, {"total_cost_usd", 0.0125}})},
       {done(UINT64_MAX, 0, 0.0125)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json steps = json::array();
    for (const json& line : c.lines) steps.push_back(step_of(line));
    script({{"scripts", {{{"steps", steps}}}}});
    // Every case uses the key t1, so a new provider is needed: a child kept by an earlier case
    // would otherwise receive the message and go on with the old script.
    auto claude = provider();
    const auto events = reply(*claude, request("t1", {user_turn("Hi")}));
    // Comparing whole sequences also proves that nothing is sent after the final event, as in the
    // case with text after the result.
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(testing::stored_text(events), c.stored);
    // A success keeps the child for the next message; a failure ends it.
    const bool kept = std::holds_alternative<StreamEvent::Done>(events.back().value);
    // The false means the kept child is idle; it would be true while a reply is running.
    EXPECT_EQ(claude_session_keys(claude->state()), (kept ? std::map<std::string, bool>{{"t1", false}}
                                                          : std::map<std::string, bool>{}));
  }
}

// The halves of a broken line are joined only within the line limit: a longer line would not
// have been read whole.
TEST_F(ClaudeCodeLinesTest, HalvesJoinOnlyWithinTheLineLimit) {
  const json line = text_line(std::string(200, 'x'));
  const std::string whole = line.dump();
  // The cut falls after the hundredth x, in the middle of the string, so neither half can be read
  // without the other.
  const std::string after = R"("text":")" + std::string(100, 'x');
  // The lines after the broken one show that the output is still read when the halves are dropped.
  const json steps = {first_half(line, after, kRateLimitEvent), second_half(line, after), text_line("end").dump(),
                      R"({"type":"result"})"};
  script({{"scripts", {{{"steps", steps}}}}});
  // The limit applies to the joined line without the status object. A joined line of exactly the
  // limit is accepted, and with the limit one byte lower the same line is too long and both halves
  // are lost, leaving just "end".
  for (const std::size_t limit : {whole.size(), whole.size() - 1}) {
    SCOPED_TRACE(limit);
    ClaudeCodeLimits limits = testing::short_claude_limits();
    limits.max_line_bytes = limit;
    auto claude = provider(limits);
    const auto events = reply(*claude, request("t1", {user_turn("Hi")}));
    EXPECT_EQ(testing::stored_text(events), limit == whole.size() ? std::string(200, 'x') + "end" : "end");
  }
}

// The text written before the limit is what the child is taken to have answered, so the next
// message goes to the same child as a continuation.
TEST_F(ClaudeCodeLinesTest, AReplyCutAtTheLengthLimitIsKeptForTheNextMessage) {
  // The result is flagged as an error and has no text of its own. What makes it a success is the
  // max_tokens line before it together with the text "Half".
  const json cut = failed({{"subtype", "success"}, {"result", ""}});
  const json steps = {text_line("Half").dump(), stop_line("max_tokens").dump(), cut.dump()};
  script({{"scripts", {{{"match", "one"}, {"steps", steps}}}}});
  auto claude = provider();
  EXPECT_EQ(reply(*claude, request("t1", {user_turn("one")})), (std::vector{delta("Half"), done(0, 0)}));
  // The history repeats "Half" as the assistant's answer, which has to agree with what the
  // provider noted for its child if the message is to count as a continuation.
  reply(*claude, request("t1", {user_turn("one"), assistant_turn("Half"), user_turn("two")}));

  const auto read = inputs();
  ASSERT_EQ(read.size(), 2u);
  // An equal process id proves that the child was reused, and the bare "two" that the earlier
  // turns were not sent again.
  EXPECT_EQ(read[1].pid, read[0].pid);
  EXPECT_EQ(read[1].content, "two");
}

}  // namespace
}  // namespace ramifex::providers

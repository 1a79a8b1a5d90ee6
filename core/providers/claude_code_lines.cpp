/*
 * Turns the program's output lines into engine events in two steps. ClaudeLineParser yields only
 * JSON objects with a string "type", and ClaudeLineMapper relies on that without checking again.
 * Both carry state from line to line: the parser may hold the start of a broken line for the next
 * call, and the mapper remembers whether text was written, a tool was used and the length limit
 * was reached. Lines must therefore arrive in order, with a new parser and mapper for each reply.
 * The closing "result" line is judged by the flags the earlier lines left.
 */
#include "core/providers/claude_code_lines.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/token_usage.hpp"
#include "core/providers/claude_code_splice.hpp"
#include "core/providers/event_fields.hpp"
#include "core/providers/reply_texts.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::providers {

namespace {

using engine::StreamEvent;

constexpr std::string_view kClaudeStoppedAtLengthLimit =
    "Claude Code stopped at the reply's length limit before writing anything.";

// Both spellings of each tool name are accepted; another tool gives none and so shows no activity.
std::optional<std::string_view> activity_of_tool(std::string_view name) {
  if (name == "WebSearch" || name == "web_search") return kSearchingTheWeb;
  if (name == "WebFetch" || name == "web_fetch") return kReadingAWebPage;
  return std::nullopt;
}

bool has_error_flag(const nlohmann::json& line) {
  const nlohmann::json* is_error = json_at(line, {"is_error"});
  // The type test guards the read, as get<bool> throws on other types; a flag that is missing or
  // not a boolean counts as false.
  return is_error != nullptr && is_error->is_boolean() && is_error->get<bool>();
}

// The program reports a failed run either with "is_error" true or, for failures during the
// run, with an error subtype and "is_error" false; both must reach the user as errors.
bool is_failed_result(const nlohmann::json& line) {
  if (has_error_flag(line)) return true;
  const std::optional<std::string> subtype = string_at(line, {"subtype"});
  return subtype && subtype->starts_with("error");
}

// Tries the sources in order: the "result" text, the strings in "errors", then the subtype. With
// errors ["a", 3, "b"] and no result text the message is "a; b".
std::string failed_result_message(const nlohmann::json& line) {
  if (auto result = string_at(line, {"result"})) {
    if (auto trimmed = text::trim(*result); !trimmed.empty()) return std::string(trimmed);
  }
  if (const nlohmann::json* errors = json_at(line, {"errors"}); errors != nullptr && errors->is_array()) {
    std::vector<std::string_view> texts;
    for (const nlohmann::json& item : *errors) {
      if (item.is_string()) texts.push_back(item.get_ref<const std::string&>());
    }
    const std::string joined = fmt::format("{}", fmt::join(texts, "; "));
    if (auto trimmed = text::trim(joined); !trimmed.empty()) return std::string(trimmed);
  }
  return fmt::format("Claude Code reported an error ({})", string_at(line, {"subtype"}).value_or("unknown"));
}

// Whether the member at the path is this text, read in place: most lines are text deltas, and
// their types are looked at line after line.
bool text_is(const nlohmann::json& line, std::initializer_list<std::string_view> path, std::string_view expected) {
  // Comparing through a reference avoids copying the string.
  const nlohmann::json* value = json_at(line, path);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// Invalid UTF-8 is replaced, never refused.
nlohmann::json parse_json(std::string_view bytes) {
  // Declared outside the branch because `bytes` may point into it until the parse is done.
  std::string decoded;
  if (!text::is_valid_utf8(bytes)) {
    decoded = text::decode_utf8_lossy(bytes);
    bytes = decoded;
  }
  // Broken JSON gives a discarded value instead of an exception; ClaudeLineParser::read tests for
  // it.
  return nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
}

// The input count is the sum of all three kinds: 10 plain, 200 cache-creation and 3000 cache-read
// tokens give 3210. Missing counts are taken as 0, and the sum stops at the maximum instead of
// wrapping.
StreamEvent done_with_usage(const nlohmann::json& line) {
  model::TokenUsage usage;
  for (std::string_view key : {"input_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"}) {
    usage.input_tokens = model::saturating_add(usage.input_tokens, count_at(line, {"usage", key}).value_or(0));
  }
  usage.output_tokens = count_at(line, {"usage", "output_tokens"}).value_or(0);
  if (const nlohmann::json* cost = json_at(line, {"total_cost_usd"}); cost != nullptr && cost->is_number()) {
    usage.cost_usd = cost->get<double>();
  }
  return StreamEvent{StreamEvent::Done{usage}};
}

}  // namespace

std::optional<nlohmann::json> ClaudeLineParser::parse(std::string_view bytes) {
  if (!held_.empty()) {
    // Emptied before use, so a held part is tried with one following line only.
    std::string joined = std::exchange(held_, {});
    // A joined line over the limit is not built; the held part is dropped and the new bytes are
    // read alone.
    if (joined.size() + bytes.size() <= max_line_bytes_) {
      joined.append(bytes);
      // A held {"type":"res followed by ult"} reads as one result line. If the joined text gives
      // nothing, the new bytes still get their chance as a line of their own below.
      if (auto line = read(joined, /*may_hold=*/false)) return line;
    }
  }
  return read(bytes, /*may_hold=*/true);
}

std::optional<nlohmann::json> ClaudeLineParser::read(std::string_view bytes, bool may_hold) {
  bytes = text::trim_end(bytes);
  nlohmann::json line = parse_json(bytes);
  // Only a line that does not parse is searched for a rate-limit event written into its middle.
  if (line.is_discarded()) {
    std::optional<SplicedLine> spliced = take_out_rate_limit_event(bytes);
    if (!spliced) return std::nullopt;
    line = parse_json(spliced->rest);
    // The rest is held only when the event ran to the end of the line, since then the remainder
    // can follow on the next one. The line is still discarded here, so the object test below
    // returns none.
    if (line.is_discarded() && may_hold && spliced->object_ended_line) held_ = std::move(spliced->rest);
  }
  if (!line.is_object()) return std::nullopt;
  if (const nlohmann::json* type = json_at(line, {"type"}); type == nullptr || !type->is_string()) {
    return std::nullopt;
  }
  return line;
}

std::optional<StreamEvent> ClaudeLineMapper::map(const nlohmann::json& line) {
  // Needs the parser's guarantee: a const lookup of a missing key is undefined, and get_ref throws
  // on a value that is not a string.
  const std::string& type = line["type"].get_ref<const std::string&>();
  if (type == "stream_event") return map_stream_event(line);
  if (type == "result") return map_result(line);
  return std::nullopt;
}

std::optional<StreamEvent> ClaudeLineMapper::map_result(const nlohmann::json& line) const {
  // Comes before the length-limit test, so a result not marked as failed is done even when no text
  // was written.
  if (!is_failed_result(line)) return done_with_usage(line);
  // The program flags a reply cut at the length limit as an error although the text it wrote
  // stands: that text is the answer, as it is over the HTTP provider.
  if (at_length_limit_ && has_error_flag(line)) {
    if (text_written_) return done_with_usage(line);
    return StreamEvent{StreamEvent::Error{std::string(kClaudeStoppedAtLengthLimit)}};
  }
  // Also reached at the length limit when only the subtype reports the error, because the
  // exception above asks for the "is_error" flag.
  return StreamEvent{StreamEvent::Error{failed_result_message(line)}};
}

std::optional<StreamEvent> ClaudeLineMapper::map_stream_event(const nlohmann::json& line) {
  // A sub-task's events are not the reply.
  if (const nlohmann::json* parent = json_at(line, {"parent_tool_use_id"}); parent != nullptr && !parent->is_null()) {
    return std::nullopt;
  }
  const nlohmann::json* event_type = json_at(line, {"event", "type"});
  if (event_type == nullptr || !event_type->is_string()) return std::nullopt;
  const std::string& type = event_type->get_ref<const std::string&>();
  if (type == "content_block_delta") {
    if (!text_is(line, {"event", "delta", "type"}, "text_delta")) return std::nullopt;
    // Sent even when empty.
    if (auto text = string_at(line, {"event", "delta", "text"})) {
      // Stays true once set, and an empty delta does not count as writing. It is read before the
      // next line moves the text away.
      text_written_ = text_written_ || !text->empty();
      return StreamEvent{StreamEvent::Delta{std::move(*text)}};
    }
    return std::nullopt;
  }
  if (type == "content_block_start") {
    if (!text_is(line, {"event", "content_block", "type"}, "tool_use") &&
        !text_is(line, {"event", "content_block", "type"}, "server_tool_use")) {
      return std::nullopt;
    }
    // Set before the name is looked at, so a tool without an activity text still causes the later
    // reset.
    tool_used_ = true;
    const std::optional<std::string> name = string_at(line, {"event", "content_block", "name"});
    if (auto activity = name ? activity_of_tool(*name) : std::nullopt) {
      return StreamEvent{StreamEvent::Activity{std::string(*activity)}};
    }
    return std::nullopt;
  }
  if (type == "message_delta") {
    // A later message's stop reason replaces an earlier one's.
    const nlohmann::json* reason = json_at(line, {"event", "delta", "stop_reason"});
    if (reason != nullptr && reason->is_string()) {
      // Assigned both ways: "max_tokens" followed by "end_turn" in a later message ends as false.
      // A null or missing reason leaves the flag alone.
      at_length_limit_ = reason->get_ref<const std::string&>() == "max_tokens";
    }
    return std::nullopt;
  }
  // Text written before a tool ran is not the final answer, so the next message starts over and
  // ClaudeReply empties its collected text. `tool_used_` stays set, so later messages reset too,
  // while a first message before any tool sends nothing.
  if (type == "message_start" && tool_used_) {
    // Otherwise text that was taken back could pass for an answer in map_result.
    text_written_ = false;
    return StreamEvent{StreamEvent::Reset{}};
  }
  return std::nullopt;
}

}  // namespace ramifex::providers

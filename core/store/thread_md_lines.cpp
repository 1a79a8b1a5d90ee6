/*
 * Builds and recognises the lines that give the thread file its structure. What the two marker
 * builders write, parse_marker_line takes apart again, so field order, single spaces and role
 * words must stay in step on both sides. attached_file_line makes a markdown link from a file
 * name, escaping the label and the link target by different rules.
 */
#include "core/store/thread_md_lines.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "core/model/ids.hpp"

namespace ramifex::store {

using model::MessageRole;

namespace {

// The roles the reader can recognise. One missing here would still be written, but its marker line
// would then fail to parse.
constexpr std::array<MessageRole, 3> ROLES = {MessageRole::User, MessageRole::Assistant,
                                              MessageRole::Document};

std::optional<MessageRole> role_from_word(std::string_view word) {
  for (MessageRole role : ROLES) {
    // Compares with the same words message_marker_line writes, so no second list of words has to
    // be kept.
    if (model::message_role_word(role) == word) return role;
  }
  return std::nullopt;
}

// One or more ASCII digits whose value is at most 255; leading zeros are allowed.
std::optional<std::uint8_t> parse_depth(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the value stays at or below 255 * 10 + 9 = 2559 and can't
    // overflow however long the input is. "007" gives 7; "256" is refused at its last digit.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// The fields are split at spaces when read, so the id, the role word and the time must not contain
// one.
std::string message_marker_line(std::string_view id, MessageRole role, text::Instant created) {
  return fmt::format("{}msg {} {} {}{}", MARKER_OPEN, id, model::message_role_word(role),
                     text::format_rfc3339(created), MARKER_CLOSE);
}

std::string block_marker_line(std::string_view id, std::uint8_t depth) {
  return fmt::format("{}b {} {}{}", MARKER_OPEN, id, depth, MARKER_CLOSE);
}

std::optional<Marker> parse_marker_line(std::string_view line) {
  // The length test guarantees that the subtraction below can't wrap around.
  if (line.size() < MARKER_OPEN.size() + MARKER_CLOSE.size() || !line.starts_with(MARKER_OPEN) ||
      !line.ends_with(MARKER_CLOSE)) {
    return std::nullopt;
  }
  std::string_view inner = line.substr(MARKER_OPEN.size(),
                                       line.size() - MARKER_OPEN.size() - MARKER_CLOSE.size());
  // One slot more than the longest marker needs, so a line with an extra part is noticed and not
  // cut to a valid one. Two spaces in a row yield an empty part: "b  x 2" splits into four parts
  // and is refused.
  std::array<std::string_view, 5> parts;
  std::size_t count = 0;
  while (count < parts.size()) {
    const std::size_t space = inner.find(' ');
    parts[count++] = inner.substr(0, space);
    if (space == std::string_view::npos) break;
    inner.remove_prefix(space + 1);
    if (count == parts.size()) return std::nullopt;  // more parts than any marker has
  }
  if (count == 4 && parts[0] == "msg" && model::is_valid_id(parts[1], model::MESSAGE_PREFIX)) {
    const auto role = role_from_word(parts[2]);
    if (!role) return std::nullopt;
    auto created = text::parse_rfc3339(parts[3]);
    if (!created) return std::nullopt;
    return MessageMarker{std::string(parts[1]), *role, *created};
  }
  if (count == 3 && parts[0] == "b" && model::is_valid_id(parts[1], model::BLOCK_PREFIX)) {
    const auto depth = parse_depth(parts[2]);
    if (!depth) return std::nullopt;
    return BlockMarker{std::string(parts[1]), *depth};
  }
  return std::nullopt;
}

// A line of backslashes alone, or backslashes before other text, needs no escape. Leading
// backslashes are skipped so the answer is the same before and after one is added, which lets the
// reader undo exactly what the writer did.
bool needs_marker_escape(std::string_view line) {
  const std::size_t text = line.find_first_not_of('\\');
  return text != std::string_view::npos && line.substr(text).starts_with(MARKER_OPEN);
}

std::string attached_file_line(std::string_view attachment_id, std::string_view name) {
  std::string display;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // A line feed in the name would split the line in two, so control characters show as spaces.
    // Square brackets get a backslash because a bare one could end the link's label early.
    if (byte < 0x20 || byte == 0x7f) {
      display += ' ';
    } else if (c == '[' || c == ']') {
      display += '\\';
      display += c;
    } else {
      display += c;
    }
  }
  std::string link;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Works on bytes, so "é" in UTF-8 becomes "%C3%A9". The percent sign is encoded too, which
    // keeps a file really named "a%20b" distinct from "a b". In full, "a [1].png" gets the label
    // "a \[1\].png" and the link name "a%20%5B1%5D.png".
    const bool encode = byte < 0x20 || byte > 0x7e || c == ' ' || c == '#' || c == '%' ||
                        c == '(' || c == ')' || c == '?' || c == '[' || c == ']';
    if (encode) {
      link += fmt::format("%{:02X}", byte);
    } else {
      link += c;
    }
  }
  // The link is relative to the "threads" folder the markdown is saved in, so "../attachments" is
  // that folder's sibling.
  return fmt::format("\xF0\x9F\x93\x8E [{}](../attachments/{}/{})", display, attachment_id, link);
}

}  // namespace ramifex::store

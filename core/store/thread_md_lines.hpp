#pragma once
// The special lines of the thread file: message and block markers, the escape that keeps a
// text line from being taken for a marker, and the attached-file line under a heading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/model/thread.hpp"
#include "core/text/instant.hpp"

namespace ramifex::store {

inline constexpr std::string_view MARKER_OPEN = "<!-- rx:";
inline constexpr std::string_view MARKER_CLOSE = " -->";

// "<!-- rx:msg {id} {role} {time} -->"
std::string message_marker_line(std::string_view id, model::MessageRole role, text::Instant created);
// "<!-- rx:b {id} {depth} -->"
std::string block_marker_line(std::string_view id, std::uint8_t depth);

struct MessageMarker {
  std::string id;
  model::MessageRole role = model::MessageRole::User;
  text::Instant created;
};
struct BlockMarker {
  std::string id;
  std::uint8_t depth = 0;
};
using Marker = std::variant<MessageMarker, BlockMarker>;

// The marker a line is, or none.
std::optional<Marker> parse_marker_line(std::string_view line);

// True when the line, after any leading backslashes, begins with "<!-- rx:": the writer
// puts one more backslash in front, the reader takes one away.
bool needs_marker_escape(std::string_view line);

// "📎 [{display name}](../attachments/{id}/{link name})"
std::string attached_file_line(std::string_view attachment_id, std::string_view name);

}  // namespace ramifex::store

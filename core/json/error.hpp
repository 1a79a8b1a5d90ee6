#pragma once
// The reader's error: a sentence in the fixed forms ("missing field `{}`", "invalid type: {},
// expected {}", ...) and, when known, the place; `text()` joins them as
// "{} at line {} column {}".
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/json/node.hpp"

namespace ramifex::json {

struct Error {
  std::string message;
  Position position;  // not known when line is 0

  // The message, followed by " at line {} column {}" when the place is known.
  std::string text() const;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// How the reader names an unexpected value: string "x" (escaped), integer `5`, floating
// point `1.5`, boolean `true`, unit value (null), sequence, map.
std::string describe(const Node& value);

// Where an error about a value is placed: after a scalar, before an array or object.
Position value_position(const Node& value);
// The place of the byte just after `position` (where an error about the next byte points).
Position next_byte(Position position);

// The expectation of enum words: "`a`" for one, "`a` or `b`" for two, "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

// What the reader says of anything after a complete value, in a text or in a sequence.
inline constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";

// The fixed forms, placed at the value they are about.
Error invalid_type(const Node& value, std::string_view expected);
Error invalid_value(const Node& value, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected, Position position);
Error unknown_variant(std::string_view word, std::span<const std::string_view> names,
                      Position position);
Error missing_field(std::string_view name, Position position);
Error duplicate_field(std::string_view name, Position position);
// A sentence of the caller's own (a time that does not read, ...) placed at the value.
Error custom(const Node& value, std::string message);

}  // namespace ramifex::json

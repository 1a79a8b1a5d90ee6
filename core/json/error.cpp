/*
 * Words the reader's errors and decides where each one points. Errors about a whole value take its
 * name from describe and its place from value_position, while those about a length, a word or a
 * field take their place from the caller. The sentence and the place stay apart in Error until
 * text joins them.
 */
#include "core/json/error.hpp"

#include <fmt/format.h>

#include "core/json/write.hpp"
#include "core/text/quoted.hpp"

namespace ramifex::json {

std::string Error::text() const {
  if (!position.known()) return message;
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

// Only the field that belongs to value.kind is read. An integer too large for 64 bits has the kind
// floating, so it is named as a floating point.
std::string describe(const Node& value) {
  switch (value.kind) {
    case Kind::null: return "unit value";
    case Kind::boolean: return fmt::format("boolean `{}`", value.boolean);
    case Kind::negative: return fmt::format("integer `{}`", value.integer);
    case Kind::unsigned_integer: return fmt::format("integer `{}`", value.unsigned_integer);
    case Kind::floating:
      // A value that came as data rather than as text (command arguments) is named in plain
      // decimal, as the page's own numbers read.
      return fmt::format("floating point `{}`",
                         value.end.known() ? format_f64(value.floating) : format_f64_decimal(value.floating));
    case Kind::string: return "string " + text::debug_quoted(value.string);
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  // Reached only when kind holds a number outside the enumeration, since every enumerator returns
  // above.
  return "null";
}

// At the start of a text, `[1,2]` gives column 0 and the scalar `12` gives column 2.
Position value_position(const Node& value) {
  return value.is_array() || value.is_object() ? value.begin : value.end;
}

// An unknown place comes back unchanged, so it stays unknown; otherwise only the column moves, as
// from 7 to 8.
Position next_byte(Position position) {
  if (!position.known()) return position;
  return Position{position.line, position.column + 1};
}

// An empty list would give a bare "one of ", which is why unknown_variant tests for it first.
std::string one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

Error invalid_type(const Node& value, std::string_view expected) {
  return Error{fmt::format("invalid type: {}, expected {}", describe(value), expected),
               value_position(value)};
}

Error invalid_value(const Node& value, std::string_view expected) {
  return Error{fmt::format("invalid value: {}, expected {}", describe(value), expected),
               value_position(value)};
}

Error invalid_length(std::size_t length, std::string_view expected, Position position) {
  return Error{fmt::format("invalid length {}, expected {}", length, expected), position};
}

Error unknown_variant(std::string_view word, std::span<const std::string_view> names,
                      Position position) {
  if (names.empty()) {
    return Error{fmt::format("unknown variant `{}`, there are no variants", word), position};
  }
  return Error{fmt::format("unknown variant `{}`, expected {}", word, one_of(names)), position};
}

Error missing_field(std::string_view name, Position position) {
  return Error{fmt::format("missing field `{}`", name), position};
}

Error duplicate_field(std::string_view name, Position position) {
  return Error{fmt::format("duplicate field `{}`", name), position};
}

Error custom(const Node& value, std::string message) {
  return Error{std::move(message), value_position(value)};
}

}  // namespace ramifex::json

/*
 * Turns a Value tree into JSON text by walking it recursively and replaying each node as
 * StreamWriter calls, so both layouts share one walk. StreamWriter in turn calls back into this
 * code for strings and doubles, through append_quoted and format_f64. Doubles are laid out from
 * their shortest scientific digits, and strings are copied in runs with only the special bytes
 * rewritten.
 */
#include "core/json/write.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

#include "core/json/stream_writer.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::json {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Recurses once per nested array or object, so stack use grows with the depth of the tree.
void write_value(StreamWriter& writer, const Value& value) {
  switch (value.type()) {
    case Value::value_t::boolean:
      writer.boolean(*value.get_ptr<const Value::boolean_t*>());
      return;
    case Value::value_t::number_integer:
      writer.integer(*value.get_ptr<const Value::number_integer_t*>());
      return;
    case Value::value_t::number_unsigned:
      writer.unsigned_integer(*value.get_ptr<const Value::number_unsigned_t*>());
      return;
    case Value::value_t::number_float:
      writer.number(*value.get_ptr<const Value::number_float_t*>());
      return;
    case Value::value_t::string:
      writer.string(*value.get_ptr<const Value::string_t*>());
      return;
    case Value::value_t::array:
      writer.begin_array();
      for (const Value& item : *value.get_ptr<const Value::array_t*>()) write_value(writer, item);
      writer.end_array();
      return;
    case Value::value_t::object:
      writer.begin_object();
      for (const auto& [key, member] : *value.get_ptr<const Value::object_t*>()) {
        writer.key(key);
        write_value(writer, member);
      }
      writer.end_object();
      return;
    // Binary and discarded values have no JSON form; writing null still gives the enclosing key or
    // array slot a value.
    case Value::value_t::null:
    case Value::value_t::binary:
    case Value::value_t::discarded:
      writer.null();
      return;
  }
}

std::string write(const Value& value, StreamWriter::Style style) {
  std::string out;
  StreamWriter writer(out, style);
  write_value(writer, value);
  return out;
}

}  // namespace

namespace {

// The shortest digits that read back to the same double, as d.ddde±x; laid out with the
// decimal point in place, for exponents from -5 to 15 only unless `plain`.
std::string layout_f64(double value, bool plain) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // With no precision given, to_chars emits the fewest digits that restore the value, which fit
  // the buffer with room to spare.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string out;
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // atoi accepts the sign and leading zeros that to_chars writes, so 1e-07 gives -7 and is later
  // printed as 1e-7.
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  // The sign is already in the output, so negative zero comes out as -0.0.
  if (digits == "0") return out + "0.0";
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // 1e15 has point 16 and is written out as 1000000000000000.0, while 1e16 has point 17 and keeps
  // its exponent; at the small end 1e-5 has point -4 and becomes 0.00001, while 1e-6 has point -5
  // and stays 1e-6.
  const bool in_place = plain || (point > -5 && point <= 16);
  if (in_place && point >= length) {
    out += digits;
    // 1500 gives digits 15 and point 4, so two zeros are added before the ".0".
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (in_place && point > 0) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (in_place) {
    out += "0.";
    // 0.05 gives digits 5 and point -1, so one zero goes between "0." and the digits.
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += fmt::format("e{}", exponent);
  }
  return out;
}

}  // namespace

std::string format_f64(double value) { return layout_f64(value, false); }

std::string format_f64_decimal(double value) { return layout_f64(value, true); }

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the longest run that needs nothing in one go.
    const std::size_t run = text::end_of_plain_run(text, i, '"', '\\');
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;

    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const text::DecodedScalar decoded = text::decode_scalar(text, i);
      if (decoded.valid) {
        out.append(text.data() + i, decoded.length);
      } else {
        text::append_utf8(out, text::REPLACEMENT_CHARACTER);
      }
      // Ill-formed bytes are skipped by the decoder's length too, so one replacement character
      // stands for that whole stretch.
      i += decoded.length;
      continue;
    }
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(HEX_DIGITS[byte >> 4]);
        out.push_back(HEX_DIGITS[byte & 0xf]);
    }
    ++i;
  }
  out.push_back('"');
}

std::string to_compact(const Value& value) { return write(value, StreamWriter::Style::Compact); }

std::string to_pretty(const Value& value) { return write(value, StreamWriter::Style::Pretty); }

std::string to_file_text(const Value& value) { return to_pretty(value) + '\n'; }

}  // namespace ramifex::json

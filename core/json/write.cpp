#include "core/json/write.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace ramifex::json {

namespace {

constexpr int INDENT = 2;

void write_value(std::string& out, const Value& value, bool pretty, int level);

void newline(std::string& out, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(level * INDENT), ' ');
}

// Writes "[...]" or "{...}": nothing between the brackets when empty, else one entry a line
// (pretty) or entries joined by commas (compact).
template <class Range, class WriteEntry>
void write_container(std::string& out, const Range& entries, char open, char close, bool pretty,
                     int level, WriteEntry write_entry) {
  out += open;
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) out += ',';
    first = false;
    if (pretty) newline(out, level + 1);
    write_entry(entry);
  }
  if (pretty && !first) newline(out, level);
  out += close;
}

void write_array(std::string& out, const Value::array_t& items, bool pretty, int level) {
  write_container(out, items, '[', ']', pretty, level,
                  [&](const Value& item) { write_value(out, item, pretty, level + 1); });
}

void write_object(std::string& out, const Value::object_t& members, bool pretty, int level) {
  write_container(out, members, '{', '}', pretty, level, [&](const auto& member) {
    out += quote(member.first);
    out += pretty ? ": " : ":";
    write_value(out, member.second, pretty, level + 1);
  });
}

void write_value(std::string& out, const Value& value, bool pretty, int level) {
  switch (value.type()) {
    case Value::value_t::boolean:
      out += *value.get_ptr<const Value::boolean_t*>() ? "true" : "false";
      return;
    case Value::value_t::number_integer:
      out += fmt::format("{}", *value.get_ptr<const Value::number_integer_t*>());
      return;
    case Value::value_t::number_unsigned:
      out += fmt::format("{}", *value.get_ptr<const Value::number_unsigned_t*>());
      return;
    case Value::value_t::number_float:
      out += format_f64(*value.get_ptr<const Value::number_float_t*>());
      return;
    case Value::value_t::string:
      out += quote(*value.get_ptr<const Value::string_t*>());
      return;
    case Value::value_t::array:
      write_array(out, *value.get_ptr<const Value::array_t*>(), pretty, level);
      return;
    case Value::value_t::object:
      write_object(out, *value.get_ptr<const Value::object_t*>(), pretty, level);
      return;
    case Value::value_t::null:
    case Value::value_t::binary:
    case Value::value_t::discarded:
      out += "null";
      return;
  }
}

}  // namespace

std::string format_f64(double value) {
  if (!std::isfinite(value)) return "null";
  // The shortest digits that read back to the same double, as d.ddde±x; laid out below with
  // the decimal point in place for exponents from -5 to 15 and as an exponent otherwise.
  char buffer[64];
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
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  if (digits == "0") return out + "0.0";
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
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

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const text::DecodedScalar step = text::decode_scalar(text, i);
    const char32_t c = step.scalar;
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\b': out += "\\b"; break;
      case U'\f': out += "\\f"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else if (step.valid) {
          out.append(text.substr(i, step.length));
        } else {
          text::append_utf8(out, text::REPLACEMENT_CHARACTER);
        }
    }
    i += step.length;
  }
  out += '"';
  return out;
}

std::string to_compact(const Value& value) {
  std::string out;
  write_value(out, value, false, 0);
  return out;
}

std::string to_pretty(const Value& value) {
  std::string out;
  write_value(out, value, true, 0);
  return out;
}

std::string to_file_text(const Value& value) { return to_pretty(value) + '\n'; }

}  // namespace ramifex::json

#include "core/json/stream_writer.hpp"

#include <charconv>

#include "core/json/write.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool needs_care(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80; }

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the longest run that needs nothing in one go.
    std::size_t run = i;
    while (run < text.size() && !needs_care(static_cast<unsigned char>(text[run]))) ++run;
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
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xf]);
    }
    ++i;
  }
  out.push_back('"');
}

void StreamWriter::new_line() {
  out_.push_back('\n');
  out_.append(level_is_empty_.size() * 2, ' ');
}

void StreamWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (level_is_empty_.empty()) return;
  if (!level_is_empty_.back()) out_.push_back(',');
  level_is_empty_.back() = false;
  if (style_ == Style::Pretty) new_line();
}

void StreamWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  level_is_empty_.push_back(true);
}

void StreamWriter::close(char bracket) {
  const bool empty = level_is_empty_.back();
  level_is_empty_.pop_back();
  if (style_ == Style::Pretty && !empty) new_line();
  out_.push_back(bracket);
}

void StreamWriter::begin_object() { open('{'); }
void StreamWriter::end_object() { close('}'); }
void StreamWriter::begin_array() { open('['); }
void StreamWriter::end_array() { close(']'); }

void StreamWriter::key(std::string_view name) {
  before_value();
  append_quoted(out_, name);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
}

void StreamWriter::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
}

void StreamWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void StreamWriter::null() {
  before_value();
  out_ += "null";
}

void StreamWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out_.append(buffer, end);
}

void StreamWriter::integer(std::int64_t value) {
  before_value();
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out_.append(buffer, end);
}

void StreamWriter::number(double value) {
  before_value();
  out_ += format_f64(value);
}

void StreamWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
}

}  // namespace ramifex::json

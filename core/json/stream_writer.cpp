/*
 * Turns a sequence of calls into JSON text appended to the caller's string, keeping one flag per
 * open array or object. Values and keys all pass through before_value, which settles the comma and
 * line break. Inside an object, call key before each value, and match each begin with its end.
 */
#include "core/json/stream_writer.hpp"

#include <charconv>

#include "core/json/write.hpp"

namespace ramifex::json {

void StreamWriter::new_line() {
  out_.push_back('\n');
  out_.append(level_is_empty_.size() * 2, ' ');
}

void StreamWriter::before_value() {
  // The key has already placed the comma and indentation, so its value follows directly; without
  // this flag {"a":1} would come out as {"a":,1}.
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
  // Popped before the line break so the closing bracket gets the parent's indentation: with two
  // levels open it lands after two spaces, not four.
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

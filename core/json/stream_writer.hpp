#pragma once
// Writing JSON straight into a byte buffer as the records are walked, pretty (the canvas
// files' form) or compact (the page's form), with no tree in between. The output matches
// to_pretty / to_compact of the same values byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/write.hpp"

namespace ramifex::json {

class StreamWriter {
 public:
  enum class Style { Compact, Pretty };

  StreamWriter(std::string& out, Style style) : out_(out), style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member; its value follows with one of the calls below.
  void key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void unsigned_integer(std::uint64_t value);
  void integer(std::int64_t value);
  void number(double value);  // format_f64: shortest form, ".0" kept, non-finite as null
  // A value already written as compact JSON (only valid in the compact style).
  void raw(std::string_view json);

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line();

  std::string& out_;
  Style style_;
  std::vector<bool> level_is_empty_;  // one entry per open array or object
  bool after_key_ = false;
};

}  // namespace ramifex::json

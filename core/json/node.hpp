#pragma once
// The light tree that strict reading builds: every value with where it stands in the text,
// objects as members in document order so a key given twice is still visible.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ramifex::json {

// A place in the text: `line` from 1, `column` the bytes read on that line (0 before the
// first). Line 0 means no place is known (a tree not read from text).
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;

  bool known() const { return line != 0; }
  bool operator==(const Position&) const = default;
};

enum class Kind : std::uint8_t {
  null,
  boolean,
  negative,  // an integer below zero, in `integer`
  unsigned_integer,  // an integer from zero, in `unsigned_integer`
  floating,  // a number with a fraction or exponent, or an integer too large for 64 bits
  string,
  array,
  object,
};

struct Member;

struct Node {
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0;
  std::string string;
  std::vector<Node> items;      // array elements
  std::vector<Member> members;  // object members in document order, repeats kept
  Position begin;  // before the value's first byte
  Position end;    // after its last byte

  bool is_null() const { return kind == Kind::null; }
  bool is_string() const { return kind == Kind::string; }
  bool is_array() const { return kind == Kind::array; }
  bool is_object() const { return kind == Kind::object; }
  bool is_number() const {
    return kind == Kind::negative || kind == Kind::unsigned_integer || kind == Kind::floating;
  }
  // The value of the last member named `key`, or nullptr.
  const Node* find(std::string_view key) const;
};

struct Member {
  std::string key;
  Position key_end;  // after the key's closing quote
  Node value;
};

// Clears every position in the tree, for values that arrive as data rather than as text
// (command arguments): their errors then carry no place, and a record's array form that is
// too long reads "invalid length {}, expected fewer elements in array", and a floating-point
// value is described in plain decimal, never with an exponent.
void forget_positions(Node& node);

}  // namespace ramifex::json

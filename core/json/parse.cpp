/*
 * Parses JSON text into a Node tree with places, using nlohmann's event parser for the grammar and
 * its own code for the errors. TrackingIterator feeds the bytes and moves a shared mark in parse,
 * which TreeBuilder reads at each event to learn where the token ended. The events fill the tree
 * through a stack of open containers. When the parser stops early, its own message is dropped and
 * diagnose rereads the text from the end of the last accepted event. finish must come after
 * sax_parse, and only once, because it moves the result out.
 */
#include "core/json/parse.hpp"

#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/text/utf8.hpp"

namespace ramifex::json {

namespace {

constexpr std::string_view EOF_VALUE = "EOF while parsing a value";
constexpr std::string_view EOF_LIST = "EOF while parsing a list";
constexpr std::string_view EOF_OBJECT = "EOF while parsing an object";
constexpr std::string_view EOF_STRING = "EOF while parsing a string";
constexpr std::string_view EXPECTED_VALUE = "expected value";
constexpr std::string_view EXPECTED_IDENT = "expected ident";
constexpr std::string_view EXPECTED_COLON = "expected `:`";
constexpr std::string_view EXPECTED_LIST_COMMA = "expected `,` or `]`";
constexpr std::string_view EXPECTED_OBJECT_COMMA = "expected `,` or `}`";
constexpr std::string_view KEY_MUST_BE_STRING = "key must be a string";
constexpr std::string_view TRAILING_COMMA = "trailing comma";
constexpr std::string_view INVALID_NUMBER = "invalid number";
constexpr std::string_view NUMBER_OUT_OF_RANGE = "number out of range";
constexpr std::string_view INVALID_ESCAPE = "invalid escape";
constexpr std::string_view CONTROL_CHARACTER =
    "control character (\\u0000-\\u001F) found while parsing a string";
// Serves two cases: a trailing surrogate with no leading one before it, and a leading one followed
// by an escape that is not a trailing one.
constexpr std::string_view LONE_SURROGATE = "lone leading surrogate in hex escape";
constexpr std::string_view END_OF_HEX_ESCAPE = "unexpected end of hex escape";
constexpr std::string_view INVALID_CODE_POINT = "invalid unicode code point";
constexpr std::string_view RECURSION_LIMIT = "recursion limit exceeded";
constexpr std::string_view OUT_OF_MEMORY = "out of memory while parsing JSON";

// Just the four white space bytes of JSON; std::isspace would also let through vertical tab and
// form feed.
bool is_json_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hands the text to the parser byte by byte and remembers how far it has read, so each
// event can be placed in the text.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // All copies of the iterator share the one mark behind furthest, so progress is seen whichever
  // copy the parser advances.
  TrackingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  TrackingIterator& operator++() {
    ++at_;
    // The mark only moves forward, so advancing a copy that lags behind cannot pull it back.
    if (at_ > *furthest_) *furthest_ = at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

// Byte offsets to positions; cheap when asked in increasing order, as the events are.
class PositionCursor {
 public:
  explicit PositionCursor(std::string_view text) : text_(text) {}

  Position at(std::size_t offset) {
    // The cursor can only walk forward, so an earlier offset restarts it from the beginning of the
    // text.
    if (offset < offset_) *this = PositionCursor(text_);
    for (; offset_ < offset && offset_ < text_.size(); ++offset_) {
      if (text_[offset_] == '\n') {
        ++line_;
        column_ = 0;
      } else {
        ++column_;
      }
    }
    return Position{line_, column_};
  }
  // The place of an error about the byte at `offset` (that byte counted as read).
  Position peek(std::size_t offset) { return at(offset + 1); }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
};

// The last event accepted tells diagnose what may legally come next. A closed array or object
// counts as a value.
enum class LastEvent { nothing, open, key, value };

// Builds the tree from the parser's events; when the parser stops, works out from the text
// which error a streaming reader would have reported there.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const char** furthest)
      : text_(text), furthest_(furthest), cursor_(text) {}

  // The parser has read exactly to the end of a literal or string when it sends the event, so
  // consumed() is the token's end. Numbers differ; see number().
  bool null() { return scalar(Node{}, consumed()); }
  bool boolean(bool value) {
    Node node;
    node.kind = Kind::boolean;
    node.boolean = value;
    return scalar(std::move(node), consumed());
  }
  // The parser uses this event for integers written with a minus sign and number_unsigned for the
  // rest, so a value other than zero is negative here.
  bool number_integer(std::int64_t value) {
    Node node;
    if (value == 0) {  // "-0" reads as the float minus zero
      node.kind = Kind::floating;
      node.floating = -0.0;
    } else {
      node.kind = Kind::negative;
      node.integer = value;
    }
    return number(std::move(node));
  }
  bool number_unsigned(std::uint64_t value) {
    Node node;
    node.kind = Kind::unsigned_integer;
    node.unsigned_integer = value;
    return number(std::move(node));
  }
  // Integers beyond 64 bits also arrive here, already turned into a double; 18446744073709551616
  // is the first such positive one.
  bool number_float(double value, const std::string&) {
    Node node;
    node.kind = Kind::floating;
    node.floating = value;
    return number(std::move(node));
  }
  bool string(std::string& value) {
    Node node;
    node.kind = Kind::string;
    node.string = std::move(value);
    return scalar(std::move(node), consumed());
  }
  bool binary(nlohmann::json::binary_t&) { return false; }  // text never holds binary values
  bool start_object(std::size_t) { return open(Kind::object); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // The member goes in with a null placeholder value, which place() overwrites when the value's
  // own event arrives.
  bool key(std::string& name) {
    stack_.back()->members.push_back(Member{std::move(name), cursor_.at(consumed()), Node{}});
    last_ = LastEvent::key;
    last_end_ = consumed();
    return true;
  }
  // Returning false ends the parse; the message is ignored because finish works out its own from
  // the text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  Result<Node> finish(bool parsed) {
    // The parser takes a NUL byte for the end of the input, so a value followed by a NUL
    // and anything at all would read as the whole text.
    if (parsed) {
      // White space after the value is allowed, anything else is not. For `1` followed by a NUL,
      // rest is 1 and the error stands at column 2.
      const std::size_t rest = skip_space(last_end_);
      if (rest < text_.size()) return std::unexpected(at_byte(TRAILING_CHARACTERS, rest));
      return std::move(root_);
    }
    // Set only by open(), which stops the parser at a bracket that is itself well formed, so it
    // must be returned before diagnose looks for a fault in the text.
    if (error_) return std::unexpected(std::move(*error_));
    return std::unexpected(diagnose());
  }

 private:
  // This can include one byte beyond a number, because the parser must look at the next byte to
  // know that the number is over.
  std::size_t consumed() const { return static_cast<std::size_t>(*furthest_ - text_.data()); }

  std::size_t skip_space(std::size_t offset) const {
    while (offset < text_.size() && is_json_space(text_[offset])) ++offset;
    return offset;
  }

  // Where the token after the last event starts: past white space and one separator.
  std::size_t token_start() const {
    // In `[1, 2]` the event before 2 ended at offset 2; skipping the comma and the space gives 4.
    // Which separator it is goes unchecked, since this runs only for tokens the parser has
    // accepted.
    std::size_t offset = skip_space(last_end_);
    if (offset < text_.size() && (text_[offset] == ',' || text_[offset] == ':')) {
      offset = skip_space(offset + 1);
    }
    return offset;
  }

  // The end of a well-formed number starting at `offset`.
  std::size_t number_end(std::size_t offset) const {
    // Only measures, without checking the grammar, as the parser has accepted the number already.
    // For `-12.5e+3,` the steps stop at 1, 3, 5, 6, 7 and finally 8, the offset of the comma.
    const auto digits = [this](std::size_t at) {
      while (at < text_.size() && is_digit(text_[at])) ++at;
      return at;
    };
    if (offset < text_.size() && text_[offset] == '-') ++offset;
    // A leading zero is a whole integer part: "01" is the number 0 followed by a stray 1.
    offset = offset < text_.size() && text_[offset] == '0' ? offset + 1 : digits(offset);
    if (offset < text_.size() && text_[offset] == '.') offset = digits(offset + 1);
    if (offset < text_.size() && (text_[offset] == 'e' || text_[offset] == 'E')) {
      ++offset;
      if (offset < text_.size() && (text_[offset] == '+' || text_[offset] == '-')) ++offset;
      offset = digits(offset);
    }
    return offset;
  }

  // Puts the node where the innermost open container expects it, or at the root, and returns a
  // reference to it inside the tree so that open() can keep its address.
  Node& place(Node&& node) {
    if (stack_.empty()) {
      root_ = std::move(node);
      has_root_ = true;
      return root_;
    }
    Node& top = *stack_.back();
    if (top.kind == Kind::array) return top.items.emplace_back(std::move(node));
    // Relies on key() having added the member just before, which the parser's event order ensures.
    return top.members.back().value = std::move(node);
  }

  // token_start() reads last_end_, so the beginning must be worked out before last_end_ moves on
  // to this token's end.
  bool scalar(Node&& node, std::size_t end) {
    node.begin = cursor_.at(token_start());
    node.end = cursor_.at(end);
    place(std::move(node));
    last_ = LastEvent::value;
    last_end_ = end;
    last_was_number_ = false;
    return true;
  }

  // For `[1]` consumed() is already 3 when this event comes, as the parser has looked at the
  // bracket, so the end is measured from the text and gives 2. The flag is set after scalar(),
  // which clears it.
  bool number(Node&& node) {
    const bool ok = scalar(std::move(node), number_end(token_start()));
    last_was_number_ = true;
    return ok;
  }

  // Refuses a bracket that would bring the number of open containers to MAX_DEPTH, so at most
  // MAX_DEPTH - 1 are ever open. This also bounds recursive walks over the finished tree, such as
  // forget_positions.
  bool open(Kind kind) {
    const std::size_t bracket = consumed() - 1;
    if (stack_.size() + 1 >= MAX_DEPTH) {
      error_ = Error{std::string(RECURSION_LIMIT), cursor_.peek(bracket)};
      return false;
    }
    Node node;
    node.kind = kind;
    node.begin = cursor_.at(bracket);
    // The node must be in its final spot before its address is taken; a pointer to the local one
    // would dangle.
    stack_.push_back(&place(std::move(node)));
    last_ = LastEvent::open;
    last_end_ = consumed();
    return true;
  }

  // Completes the place that open() began: begin was set at the opening bracket, end comes after
  // the closing one. The parser sends a close only for an open container, so the stack is not
  // empty.
  bool close() {
    stack_.back()->end = cursor_.at(consumed());
    stack_.pop_back();
    last_ = LastEvent::value;
    last_end_ = consumed();
    last_was_number_ = false;
    return true;
  }

  Error at_end(std::string_view message) { return Error{std::string(message), cursor_.at(text_.size())}; }
  // Counts the offending byte as read: in `[1 x` the x is at offset 3 and the error stands at
  // column 4.
  Error at_byte(std::string_view message, std::size_t offset) {
    return Error{std::string(message), cursor_.peek(offset)};
  }
  // Takes the offset as it is, for errors about a token that has been read whole.
  Error after(std::string_view message, std::size_t end) {
    return Error{std::string(message), cursor_.at(end)};
  }

  // Everything up to last_end_ was accepted, so the fault lies in the next token or separator. The
  // innermost container and the last event decide what was allowed there.
  Error diagnose() {
    const std::size_t size = text_.size();
    std::size_t at = skip_space(last_end_);
    // "01": the parser took "0" as a whole number and stopped at the next digit.
    if (last_was_number_ && last_end_ < size && is_digit(text_[last_end_])) {
      return at_byte(INVALID_NUMBER, last_end_);
    }
    if (stack_.empty()) {
      if (!has_root_) return value_error(at);
      if (at < size) return at_byte(TRAILING_CHARACTERS, at);
      return at_end(EXPECTED_VALUE);
    }
    const bool in_array = stack_.back()->kind == Kind::array;
    // Comes before the tests of the last event, so `{"a"` reports an unfinished object rather than
    // a missing colon.
    if (at == size) return at_end(in_array ? EOF_LIST : EOF_OBJECT);
    const char c = text_[at];
    if (last_ == LastEvent::open) {
      if (in_array) return value_error(at);
      return c == '"' ? string_error(at) : at_byte(KEY_MUST_BE_STRING, at);
    }
    if (last_ == LastEvent::key) {
      if (c != ':') return at_byte(EXPECTED_COLON, at);
      // The colon was fine, so the value is to blame; with nothing after it, value_error reports
      // EOF_VALUE.
      return value_error(skip_space(at + 1));
    }
    // A value came last, so a separator is due: in `[1 2]` the 2 is reported at column 4.
    if (c != ',') return at_byte(in_array ? EXPECTED_LIST_COMMA : EXPECTED_OBJECT_COMMA, at);
    at = skip_space(at + 1);
    if (at == size) return at_end(EOF_VALUE);
    // A closing bracket right after a comma gets its own sentence, placed at the bracket: column 4
    // for `[1,]`.
    if (text_[at] == (in_array ? ']' : '}')) return at_byte(TRAILING_COMMA, at);
    if (in_array) return value_error(at);
    return text_[at] == '"' ? string_error(at) : at_byte(KEY_MUST_BE_STRING, at);
  }

  // The error of a value that starts at `at`.
  Error value_error(std::size_t at) {
    // The first byte settles which kind of value was meant, and the function for that kind then
    // finds the exact byte.
    if (at == text_.size()) return at_end(EOF_VALUE);
    const char c = text_[at];
    if (c == '"') return string_error(at);
    if (c == '-' || is_digit(c)) return number_error(at);
    if (c == 't') return ident_error(at, "true");
    if (c == 'f') return ident_error(at, "false");
    if (c == 'n') return ident_error(at, "null");
    return at_byte(EXPECTED_VALUE, at);
  }

  Error ident_error(std::size_t at, std::string_view word) {
    // Starts at 1 because the caller matched the first letter. `tru` runs out of text and gives
    // EOF_VALUE, while `trux` gives EXPECTED_IDENT at column 4.
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (at + i == text_.size()) return at_end(EOF_VALUE);
      if (text_[at + i] != word[i]) return at_byte(EXPECTED_IDENT, at + i);
    }
    return at_byte(EXPECTED_VALUE, at);
  }

  Error number_error(std::size_t at) {
    const std::size_t size = text_.size();
    // A digit must follow "-", ".", "e" and the exponent's sign.
    const auto need_digit = [&](std::size_t offset) -> std::optional<Error> {
      // Text that stops where a digit is due is unfinished, not wrong: `1.` gives EOF_VALUE, but
      // `1.x` gives INVALID_NUMBER at column 3.
      if (offset == size) return at_end(EOF_VALUE);
      if (!is_digit(text_[offset])) return at_byte(INVALID_NUMBER, offset);
      return std::nullopt;
    };
    std::size_t i = at;
    if (text_[i] == '-') {
      if (auto error = need_digit(++i)) return *error;
    }
    if (text_[i] == '0' && i + 1 < size && is_digit(text_[i + 1])) return at_byte(INVALID_NUMBER, i + 1);
    while (i < size && is_digit(text_[i])) ++i;
    if (i < size && text_[i] == '.') {
      if (auto error = need_digit(++i)) return *error;
      while (i < size && is_digit(text_[i])) ++i;
    }
    if (i < size && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < size && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (auto error = need_digit(i)) return *error;
      while (i < size && is_digit(text_[i])) ++i;
    }
    // A well-formed number that the parser refused does not fit a double (1E400).
    return after(NUMBER_OUT_OF_RANGE, i);
  }

  // Walks the string again from its opening quote at `at` and returns the first thing that breaks
  // the rules, so the order of the tests decides which error wins.
  Error string_error(std::size_t at) {
    const std::size_t size = text_.size();
    std::size_t i = at + 1;
    const auto hex4 = [&](std::size_t offset, unsigned& value) -> std::optional<Error> {
      // Fewer than four bytes left counts as an unfinished string, even if one of them is not a
      // hex digit.
      if (offset + 4 > size) return at_end(EOF_STRING);
      value = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        const char h = text_[offset + k];
        // Placed after all four bytes, whichever of them is bad.
        if (!is_hex(h)) return after(INVALID_ESCAPE, offset + 4);
        // Setting bit 0x20 turns `A` to `F` into lower case. For `00E9` the value runs 0, 0, 14
        // and then 14 * 16 + 9 = 233.
        value = value * 16 + static_cast<unsigned>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
      }
      return std::nullopt;
    };
    while (i < size) {
      // Where char is signed, bytes from 0x80 up would be negative and be mistaken for control
      // characters without this cast.
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"') break;
      if (c < 0x20) return at_byte(CONTROL_CHARACTER, i);
      if (c >= 0x80) {
        const text::DecodedScalar step = text::decode_scalar(text_, i);
        if (!step.valid) return at_byte(INVALID_CODE_POINT, i);
        // Steps over the whole encoded character, so its later bytes are not judged on their own.
        i += step.length;
        continue;
      }
      if (c != '\\') {
        ++i;
        continue;
      }
      if (i + 1 == size) return at_end(EOF_STRING);
      const char escape = text_[i + 1];
      if (escape != 'u') {
        if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
          return at_byte(INVALID_ESCAPE, i + 1);
        }
        i += 2;
        continue;
      }
      unsigned unit = 0;
      if (auto error = hex4(i + 2, unit)) return *error;
      // Passes the backslash, the `u` and the four digits, which leaves i on the byte after the
      // escape.
      i += 6;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return after(LONE_SURROGATE, i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i == size) return at_end(EOF_STRING);
        if (text_[i] != '\\') return at_byte(END_OF_HEX_ESCAPE, i);
        if (i + 1 == size) return at_end(EOF_STRING);
        if (text_[i + 1] != 'u') return at_byte(END_OF_HEX_ESCAPE, i + 1);
        unsigned low = 0;
        if (auto error = hex4(i + 2, low)) return *error;
        i += 6;
        if (low < 0xDC00 || low > 0xDFFF) return after(LONE_SURROGATE, i);
      }
    }
    if (i >= size) return at_end(EOF_STRING);
    // The string itself reads; the parser stopped right after it.
    return at_byte(EXPECTED_VALUE, i);
  }

  std::string_view text_;
  const char** furthest_;
  PositionCursor cursor_;
  Node root_;
  bool has_root_ = false;
  // The pointers stay valid because only the innermost container grows, and none of its children
  // is on the stack then. Adding to an outer container while an inner one is open would break
  // this.
  std::vector<Node*> stack_;  // the open arrays and objects, innermost last
  LastEvent last_ = LastEvent::nothing;
  std::size_t last_end_ = 0;  // offset just after the last event's token
  bool last_was_number_ = false;
  std::optional<Error> error_;
};

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace

Result<Node> parse(std::string_view text) {
  // The underlying parser would skip a byte order mark; JSON text does not start with one.
  if (text.starts_with(BYTE_ORDER_MARK)) {
    // The same place at_byte gives for offset 0: the first byte counted as read.
    return std::unexpected(Error{std::string(EXPECTED_VALUE), Position{1, 1}});
  }
  // Must outlive the builder and the iterators, which all keep its address. It starts at the first
  // byte, so consumed() begins at 0.
  const char* furthest = text.data();
  TreeBuilder builder(text, &furthest);
  try {
    // The last two arguments ask for the whole input to be one value and for comments to be
    // refused as errors.
    const bool parsed = nlohmann::json::sax_parse(
        TrackingIterator(text.data(), &furthest), TrackingIterator(text.data() + text.size(), &furthest),
        &builder, nlohmann::json::input_format_t::json, true, false);
    return builder.finish(parsed);
  } catch (const std::exception&) {
    // The builder never throws and parse errors come back as events; only allocation
    // failures land here.
    return std::unexpected(Error{std::string(OUT_OF_MEMORY), Position{}});
  }
}

}  // namespace ramifex::json

#include "core/providers/codex_quick_scan.hpp"

#include <array>
#include <cstdint>

#include "core/providers/codex_route_state.hpp"

namespace ramifex::providers {

namespace {

// Longer numbers may overflow to infinity, which the general reader refuses.
constexpr std::size_t kMaxNumberBytes = 300;

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Mirrors the general scan of `CodexLineScanner` (the same depth, keys and last-value-wins
// rules), over views of the line instead of decoded texts. Any doubt gives up.
class QuickScan {
 public:
  explicit QuickScan(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

  std::optional<CodexLineRoute> run() {
    skip_white_space();
    while (true) {
      const Step step = value();
      if (step == Step::Failed) return std::nullopt;
      if (step == Step::Opened) continue;
      // After a value: the end of the line, the next member or item, or closing brackets.
      while (true) {
        skip_white_space();
        if (state_.depth() == 0) {
          if (p_ != end_) return std::nullopt;
          return state_.route(thread_id_);
        }
        if (p_ == end_) return std::nullopt;
        const bool in_object = is_object_[state_.depth()];
        if (*p_ == ',') {
          ++p_;
          skip_white_space();
          if (in_object && !member_name()) return std::nullopt;
          break;
        }
        if (*p_ != (in_object ? '}' : ']')) return std::nullopt;
        ++p_;
        state_.close();
      }
    }
  }

 private:
  enum class Step { Failed, Opened, Read };
  using Kind = CodexRouteState::Value;
  struct Text {
    std::string_view raw;  // between the quotes
    bool escaped = false;
  };

  void skip_white_space() {
    while (p_ != end_ && is_white_space(*p_)) ++p_;
  }

  // One value; a bracket opens its container (and reads the first member's name), an empty
  // container is read at once.
  Step value() {
    if (p_ == end_) return Step::Failed;
    switch (*p_) {
      case '{':
      case '[': {
        const bool object = *p_ == '{';
        if (!state_.open(object)) return Step::Failed;
        is_object_[state_.depth()] = object;
        ++p_;
        skip_white_space();
        if (p_ != end_ && *p_ == (object ? '}' : ']')) {
          ++p_;
          state_.close();
          return Step::Read;
        }
        return !object || member_name() ? Step::Opened : Step::Failed;
      }
      case '"': {
        const std::optional<Text> text = string();
        if (!text) return Step::Failed;
        if (state_.at_thread_id()) {
          if (text->escaped) return Step::Failed;
          thread_id_ = text->raw;
          state_.thread_id_found();
          return Step::Read;
        }
        state_.value(Kind::Text);
        return Step::Read;
      }
      case 't': return literal("true", Kind::Other);
      case 'f': return literal("false", Kind::Other);
      case 'n': return literal("null", Kind::Null);
      default:
        state_.value(Kind::Other);
        return number() ? Step::Read : Step::Failed;
    }
  }

  // A member's name and its colon; the value follows.
  bool member_name() {
    if (p_ == end_ || *p_ != '"') return false;
    const std::optional<Text> name = string();
    if (!name) return false;
    if (state_.name_counts()) {
      if (name->escaped) return false;
      state_.name(name->raw);
    }
    skip_white_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skip_white_space();
    return true;
  }

  Step literal(std::string_view word, Kind kind) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return Step::Failed;
    }
    p_ += word.size();
    state_.value(kind);
    return Step::Read;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?, which is always finite at this length.
  bool number() {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    if (*p_++ != '0') {
      while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) return false;
    return static_cast<std::size_t>(p_ - start) <= kMaxNumberBytes;
  }

  // From the opening quote past the closing one: no control character, escapes of the JSON
  // grammar (a \u escape of a surrogate only in a pair), well-formed UTF-8.
  std::optional<Text> string() {
    ++p_;
    const char* start = p_;
    bool escaped = false;
    while (true) {
      while (p_ != end_ && kPlainStringBytes[static_cast<unsigned char>(*p_)]) ++p_;
      if (p_ == end_) return std::nullopt;
      const auto byte = static_cast<unsigned char>(*p_);
      if (byte == '"') break;
      if (byte == '\\') {
        escaped = true;
        if (!escape()) return std::nullopt;
      } else if (byte >= 0x80) {
        if (!utf8_sequence()) return std::nullopt;
      } else {
        return std::nullopt;  // a control character
      }
    }
    Text text{std::string_view(start, static_cast<std::size_t>(p_ - start)), escaped};
    ++p_;
    return text;
  }

  bool escape() {
    ++p_;
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': return true;
      case 'u': break;
      default: return false;
    }
    const int unit = hex4();
    if (unit < 0xD800 || unit > 0xDFFF) return unit >= 0;
    if (unit > 0xDBFF) return false;  // a low surrogate first
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
    p_ += 2;
    const int low = hex4();
    return low >= 0xDC00 && low <= 0xDFFF;
  }

  // Four hexadecimal digits, or -1.
  int hex4() {
    if (end_ - p_ < 4) return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(*p_++);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }

  // One multi-byte sequence of well-formed UTF-8: no overlong form, surrogate or value beyond
  // U+10FFFF.
  bool utf8_sequence() {
    const auto lead = static_cast<unsigned char>(*p_++);
    int continuation = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (int i = 0; i < continuation; ++i) {
      if (p_ == end_) return false;
      const auto byte = static_cast<unsigned char>(*p_++);
      if (byte < low || byte > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    return true;
  }

  const char* p_;
  const char* end_;
  CodexRouteState state_;
  std::array<bool, kCodexMaxLineDepth + 1> is_object_;  // by depth, from 1
  std::string_view thread_id_;
};

}  // namespace

std::optional<CodexLineRoute> quick_codex_route(std::string_view line) { return QuickScan(line).run(); }

}  // namespace ramifex::providers

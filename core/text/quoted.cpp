#include "core/text/quoted.hpp"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace ramifex::text {

namespace {

// Characters that show nothing, or something else than themselves: controls, format
// characters, separators other than the space, surrogates, private use and unassigned.
bool is_invisible(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  bool first = true;
  for (std::size_t at = 0; at < text.size();) {
    const DecodedScalar decoded = decode_scalar(text, at);
    const char32_t c = decoded.scalar;
    at += decoded.length;
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        // A combining mark at the start would fuse with the opening quote.
        if (is_invisible(c) ||
            (first && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND))) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          append_utf8(out, c);
        }
    }
    first = false;
  }
  out += '"';
  return out;
}

}  // namespace ramifex::text

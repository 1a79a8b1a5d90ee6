#include "core/providers/claude_code_splice.hpp"

#include <cstddef>

namespace ramifex::providers {

namespace {

// How the program starts the object: compact JSON with "type" first.
constexpr std::string_view kRateLimitEventStart = R"({"type":"rate_limit_event")";

// One past the brace that closes the JSON object opening at `start`. Braces and brackets inside
// strings do not count, nor does a quote after a backslash; none when the text ends first.
std::optional<std::size_t> object_end(std::string_view text, std::size_t start) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<SplicedLine> take_out_rate_limit_event(std::string_view line) {
  const std::size_t start = line.find(kRateLimitEventStart);
  if (start == std::string_view::npos) return std::nullopt;
  const std::optional<std::size_t> end = object_end(line, start);
  if (!end) return std::nullopt;
  SplicedLine spliced;
  spliced.rest.reserve(line.size() - (*end - start));
  spliced.rest.append(line.substr(0, start)).append(line.substr(*end));
  spliced.object_ended_line = *end == line.size();
  return spliced;
}

}  // namespace ramifex::providers

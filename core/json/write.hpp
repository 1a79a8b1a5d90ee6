#pragma once
// Writing JSON: pretty (two-space indentation) or compact, members in the order they were
// put in (ordered_json), numbers through format_f64, never a throw: bytes that are not
// UTF-8 are replaced by U+FFFD.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ramifex::json {

using Value = nlohmann::ordered_json;

// Shortest digits that read back to the same double; an integral value gets ".0"
// (1.0, 100000.0), large and small ones an exponent (1e22, 1e-7, 1.5e300); NaN and the
// infinities are "null".
std::string format_f64(double value);
// As format_f64 but never with an exponent (1e22 as 10000000000000000000000.0, 1e-7 as
// 0.0000001).
std::string format_f64_decimal(double value);

// Appends `text` as a JSON string with the writer's escapes (\" \\ \b \f \n \r \t, other
// control characters as \u00XX); non-ASCII is written as is, ill-formed UTF-8 replaced.
void append_quoted(std::string& out, std::string_view text);

std::string to_compact(const Value& value);
// One member or element per line, indented by two spaces a level, `"key": value`; empty
// arrays and objects as [] and {}.
std::string to_pretty(const Value& value);
// The form of the canvas files: pretty, then one line feed.
std::string to_file_text(const Value& value);

}  // namespace ramifex::json

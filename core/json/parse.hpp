#pragma once
// Strict reading of JSON text into the positioned tree: one value with nothing but white
// space after it, no comments, nesting up to MAX_DEPTH. Syntax errors read like
// "EOF while parsing a value at line 1 column 0", "expected `,` or `}`", "trailing characters".
#include <cstddef>
#include <string_view>

#include "core/json/error.hpp"
#include "core/json/node.hpp"

namespace ramifex::json {

// The 128th array or object opened inside another fails with "recursion limit exceeded".
inline constexpr std::size_t MAX_DEPTH = 128;

Result<Node> parse(std::string_view text);

}  // namespace ramifex::json

#pragma once
// A text shown inside an error message: in double quotes, with `"` and `\` escaped, tab,
// CR, LF and NUL as \t, \r, \n and \0, and other control or invisible characters as
// \u{hex}, so what is wrong with it can be seen.
#include <string>
#include <string_view>

namespace ramifex::text {

std::string debug_quoted(std::string_view text);

}  // namespace ramifex::text

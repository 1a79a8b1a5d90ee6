#pragma once
// The Unicode White_Space property and the trimming and word splitting built on it. The set
// is fixed so the result never depends on the process locale (unlike isspace).
#include <string_view>
#include <vector>

namespace ramifex::text {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000.
bool is_white_space(char32_t scalar);

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// True when the text is empty or only white space.
bool is_blank(std::string_view text);

// The words between runs of white space; runs never give empty words.
std::vector<std::string_view> split_words(std::string_view text);

}  // namespace ramifex::text

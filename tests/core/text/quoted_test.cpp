/*
 * Checks that quoting text for display escapes quotes, backslashes, control characters and
 * invisible ones, while visible letters and emoji stay readable.
 */
#include "core/text/quoted.hpp"

#include <gtest/gtest.h>

namespace ramifex::text {
namespace {

TEST(DebugQuoted, ShowsWhatCannotBeSeen) {
  struct Case {
    std::string text;
    const char* quoted;
  };
  // The length 4 keeps the NUL in the string. Invalid bytes appear as U+FFFD, not as an escape.
  const Case cases[] = {
      {"plain é 🙂", "\"plain é 🙂\""},
      {"\"\\", "\"\\\"\\\\\""},
      {std::string("\t\r\n\0", 4), "\"\\t\\r\\n\\0\""},
      {"\x01\x1f\x7f\xc2\x85", "\"\\u{1}\\u{1f}\\u{7f}\\u{85}\""},
      {"\xc2\xa0\xe2\x80\xa8\xef\xbb\xbf\xe2\x80\x8b", "\"\\u{a0}\\u{2028}\\u{feff}\\u{200b}\""},
      {"\xcc\x81" "a\xcc\x81", "\"\\u{301}a\xcc\x81\""},  // a combining mark only at the start
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.text), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace ramifex::text

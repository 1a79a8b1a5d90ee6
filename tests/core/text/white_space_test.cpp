/*
 * Checks white space by Unicode's definition, first for single characters and then in the
 * trimming, blank and word-splitting functions, which work on UTF-8 text.
 */
#include "core/text/white_space.hpp"

#include <gtest/gtest.h>

#include "core/text/utf8.hpp"

namespace ramifex::text {
namespace {

TEST(WhiteSpace, ExactlyTheUnicodeSet) {
  const char32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
                             0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Neighbours and look-alikes that are not White_Space.
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0xA1,
                             0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001, 'a'};
  for (char32_t c : others) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(WhiteSpace, TrimAndBlank) {
  const std::string nbsp = "\xC2\xA0";
  const std::string ideographic = "\xE3\x80\x80";
  const std::string zwsp = "\xE2\x80\x8B";  // zero width space is not white space
  // The byte 0xC2 in the last case also starts the two-byte no-break space, so trimming must match
  // the whole sequence and not its first byte.
  const struct {
    std::string text;
    std::string trimmed;
    std::string start;
    std::string end;
  } cases[] = {
      {"", "", "", ""},
      {" \t\n", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {nbsp + "x" + ideographic, "x", "x" + ideographic, nbsp + "x"},
      {zwsp + " x", zwsp + " x", zwsp + " x", zwsp + " x"},
      {"x\xC2", "x\xC2", "x\xC2", "x\xC2"},  // a broken byte is kept, not taken for space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(trim_start(c.text), c.start) << c.text;
    EXPECT_EQ(trim_end(c.text), c.end) << c.text;
    // Text is blank exactly when trimming leaves nothing, so no separate column is needed.
    EXPECT_EQ(is_blank(c.text), c.trimmed.empty()) << c.text;
  }
}

TEST(WhiteSpace, SplitWords) {
  const std::string nbsp = "\xC2\xA0";
  EXPECT_EQ(split_words(""), std::vector<std::string_view>{});
  EXPECT_EQ(split_words(" \n "), std::vector<std::string_view>{});
  EXPECT_EQ(split_words("one"), (std::vector<std::string_view>{"one"}));
  // The two tabs in a row give no empty word, and the no-break space separates words too. The
  // joined string is a temporary, which lives until the comparison is done.
  EXPECT_EQ(split_words("  see https://x.example/a\t\tnow" + nbsp + "ok "),
            (std::vector<std::string_view>{"see", "https://x.example/a", "now", "ok"}));
}

}  // namespace
}  // namespace ramifex::text

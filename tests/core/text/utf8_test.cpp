#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

namespace ramifex::text {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpartOnce) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\x80" "b", "a" + FFFD + "b"},                       // lone continuation byte
      {"\x80\x80", FFFD + FFFD},                             // each stray continuation alone
      {"\xC0\xAF", FFFD + FFFD},                             // overlong lead never starts a sequence
      {"\xE2\x82", FFFD},                                    // truncated three-byte sequence: one
      {"\xE2\x82" "A", FFFD + "A"},
      {"\xF0\x9F\x98", FFFD},                                // truncated four-byte sequence: one
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", FFFD + "\xF0\x9F\x98\x80"},
      {"\xED\xA0\x80", FFFD + FFFD + FFFD},                  // surrogate: ED only takes 80..9F
      {"\xE0\x80\x80", FFFD + FFFD + FFFD},                  // overlong: E0 only takes A0..BF
      {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},      // above U+10FFFF
      {"\xF5\x80", FFFD + FFFD},
      {"\xFF", FFFD},
      {"\xF1\x80\x80\xE1\x80\xC2" "A", FFFD + FFFD + FFFD + "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(Utf8, CountsScalarsAndUtf16Units) {
  const struct {
    std::string text;
    std::size_t scalars;
    std::size_t utf16;
  } cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"\xC3\xA9t\xC3\xA9", 3, 3},
      {"\xE2\x82\xAC", 1, 1},
      {"\xF0\x9F\x98\x80!", 2, 3},
      {"a\xE2\x82", 2, 2},  // a broken tail counts as the one replacement it becomes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_scalars(c.text), c.scalars) << c.text;
    EXPECT_EQ(utf16_length(c.text), c.utf16) << c.text;
  }
}

TEST(Utf8, CutsNeverSplitAScalar) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
  EXPECT_EQ(first_scalars(text, 0), "");
  EXPECT_EQ(first_scalars(text, 2), "a\xC3\xA9");
  EXPECT_EQ(first_scalars(text, 3), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(first_scalars(text, 10), text);
  EXPECT_EQ(last_scalars(text, 2), "\xF0\x9F\x98\x80z");
  EXPECT_EQ(last_scalars(text, 0), "");
  EXPECT_EQ(last_scalars(text, 4), text);
  EXPECT_EQ(last_scalars(text, 9), text);
}

// Every special byte at every offset of a text longer than two words, from every start: the
// word-at-a-time search must find exactly what a byte-by-byte one finds, including bytes that
// sit next to a special one and the tail shorter than a word.
TEST(Utf8, PlainRunsEndAtTheFirstSpecialByte) {
  const char specials[] = {'\0', '\x1f', '"', '\\', '\x80', '\xff'};
  const char plains[] = {' ', '!', '#', '[', ']', '~', '\x7f', 'A'};
  for (const char plain : plains) {
    const std::string base(21, plain);
    EXPECT_EQ(end_of_plain_run(base, 0, '"', '\\'), base.size());
    EXPECT_EQ(end_of_plain_run(base, base.size(), '"', '\\'), base.size());
    for (const char special : specials) {
      for (std::size_t at = 0; at < base.size(); ++at) {
        std::string text = base;
        text[at] = special;
        for (std::size_t from = 0; from <= at; ++from) {
          ASSERT_EQ(end_of_plain_run(text, from, '"', '\\'), at)
              << "byte " << int(static_cast<unsigned char>(special)) << " at " << at << " from " << from;
        }
        EXPECT_EQ(end_of_plain_run(text, at + 1, '"', '\\'), text.size());
      }
    }
  }
}

TEST(Utf8, AppendsScalars) {
  std::string out;
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}}) {
    append_utf8(out, c);
  }
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + FFFD + FFFD);
}

}  // namespace
}  // namespace ramifex::text

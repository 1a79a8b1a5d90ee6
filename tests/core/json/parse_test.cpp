/*
 * Pins down how text becomes a tree of nodes, and how it is refused. The tables and small
 * documents check exact error sentences, the place of each value, number kinds, escapes and
 * repeated keys. Two loops over generated input check weaker rules that must hold whatever the
 * bytes are, and the last test bounds nesting. Errors and nodes share one notion of position, on
 * which the decoding layer's messages depend as well.
 */
#include "core/json/parse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace ramifex::json {
namespace {

struct SyntaxCase {
  std::string input;
  std::string error;  // the whole text with its place
};

TEST(Parse, SyntaxErrorsReadLikeAStreamingReader) {
  const SyntaxCase cases[] = {
        SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"  \n ", "EOF while parsing a value at line 2 column 1"},
        SyntaxCase{"{", "EOF while parsing an object at line 1 column 1"},
        SyntaxCase{"[", "EOF while parsing a list at line 1 column 1"},
        SyntaxCase{"[1", "EOF while parsing a list at line 1 column 2"},
        SyntaxCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        SyntaxCase{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        SyntaxCase{"{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
        SyntaxCase{"[x]", "expected value at line 1 column 2"},
        SyntaxCase{"tru", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"nul!", "expected ident at line 1 column 4"},
        SyntaxCase{"{} x", "trailing characters at line 1 column 4"},
        SyntaxCase{"[]\n\n  ]", "trailing characters at line 3 column 3"},
        SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"-x", "invalid number at line 1 column 2"},
        SyntaxCase{"1.e5", "invalid number at line 1 column 3"},
        SyntaxCase{"1E400", "number out of range at line 1 column 5"},
        SyntaxCase{"[1, -1e999]", "number out of range at line 1 column 10"},
        SyntaxCase{"\"a\\x\"", "invalid escape at line 1 column 4"},
        SyntaxCase{"\"\\u12G4\"", "invalid escape at line 1 column 7"},
        SyntaxCase{"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        SyntaxCase{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"\"a\nb\"",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        SyntaxCase{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        SyntaxCase{"// note\n{}", "expected value at line 1 column 1"},
        SyntaxCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        SyntaxCase{"NaN", "expected value at line 1 column 1"},
        // The parser underneath stops at a NUL as if the text ended there.
        SyntaxCase{std::string("{}\0x", 4), "trailing characters at line 1 column 3"},
        SyntaxCase{std::string("\"x\"\0more", 8), "trailing characters at line 1 column 4"},
        SyntaxCase{std::string("1\0", 2), "trailing characters at line 1 column 2"},
        SyntaxCase{std::string("{\"a\":[1]}\n \0{}", 14), "trailing characters at line 2 column 2"},
        SyntaxCase{std::string("[1\0]", 4), "expected `,` or `]` at line 1 column 3"},
        SyntaxCase{std::string("\0{}", 3), "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.input);
    ASSERT_FALSE(result.has_value()) << c.input;
    // Comparing the whole text checks message and place together.
    EXPECT_EQ(result.error().text(), c.error) << c.input;
  }
}

// The tree keeps all three members, so the record reader can still detect a repeat, while `find`
// returns the last match: 3 and not 1.
TEST(Parse, KeepsRepeatedMembersInDocumentOrder) {
  const auto node = parse(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(node.has_value());
  ASSERT_EQ(node->members.size(), 3u);
  EXPECT_EQ(node->members[0].key, "a");
  EXPECT_EQ(node->members[2].key, "a");
  EXPECT_EQ(node->members[2].value.unsigned_integer, 3u);
  EXPECT_EQ(node->find("a")->unsigned_integer, 3u);
}

TEST(Parse, PlacesEveryValue) {
  const auto node = parse("{\n  \"k\": \"v\",\n  \"n\": [12, {}]\n}");
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->begin, (Position{1, 0}));
  EXPECT_EQ(node->end, (Position{4, 1}));
  EXPECT_EQ(node->members[0].key_end, (Position{2, 5}));
  const Node& value = node->members[0].value;
  EXPECT_EQ(value.begin, (Position{2, 7}));
  EXPECT_EQ(value.end, (Position{2, 10}));
  const Node& list = node->members[1].value;
  EXPECT_EQ(list.begin, (Position{3, 7}));
  EXPECT_EQ(list.end, (Position{3, 15}));
  EXPECT_EQ(list.items[0].begin, (Position{3, 8}));
  EXPECT_EQ(list.items[0].end, (Position{3, 10}));
  EXPECT_EQ(list.items[1].begin, (Position{3, 12}));
  EXPECT_EQ(list.items[1].end, (Position{3, 14}));
}

TEST(Parse, NumbersKeepTheirKind) {
  // Integers are split by sign: zero and above are unsigned, below zero `negative`.
  // 18446744073709551616 is one more than 64 bits hold and falls back to floating point. `-0` does
  // so too, since an integer would lose the sign.
  const auto node = parse("[0, 18446744073709551615, -9223372036854775808, 1.5, 18446744073709551616, -0]");
  ASSERT_TRUE(node.has_value());
  const auto& items = node->items;
  EXPECT_EQ(items[0].kind, Kind::unsigned_integer);
  EXPECT_EQ(items[1].unsigned_integer, 18446744073709551615u);
  EXPECT_EQ(items[2].kind, Kind::negative);
  EXPECT_EQ(items[2].integer, INT64_MIN);
  EXPECT_EQ(items[3].kind, Kind::floating);
  EXPECT_EQ(items[4].kind, Kind::floating);  // too large for 64 bits
  EXPECT_EQ(items[5].kind, Kind::floating);  // minus zero
  EXPECT_TRUE(std::signbit(items[5].floating));
}

TEST(Parse, StringsDecodeEscapes) {
  const auto node = parse(R"(["a\"b\\c\/\n\u00e9\ud83d\ude00"])");
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->items[0].string, "a\"b\\c/\n\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Parse, ArbitraryBytesGiveAValueOrAPlacedError) {
  // A fixed seed makes each run use the same inputs, so a failure can be repeated.
  std::mt19937 random(7);
  // Mostly JSON punctuation and letters of its keywords, so that some inputs get past the first
  // character. Bytes are drawn singly, which can split the two bytes of `é`, and FF is not valid
  // UTF-8 anywhere.
  const std::string alphabet = "{}[]:,\"\\ \n01-.eE+tfnrul\xC3\xA9\xFF";
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (std::size_t i = random() % 16; i > 0; --i) input += alphabet[random() % alphabet.size()];
    const auto result = parse(input);
    // Success needs no further check here; a refusal must carry both a place and a message.
    if (!result) {
      EXPECT_TRUE(result.error().position.known()) << input;
      EXPECT_FALSE(result.error().message.empty()) << input;
    }
  }
}

TEST(Parse, NoTextHoldingANulReads) {
  std::mt19937 random(11);
  const std::string alphabet = std::string("{}[]:,\" \n01tfnrue", 19) + '\0';
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (std::size_t i = random() % 12; i > 0; --i) input += alphabet[random() % alphabet.size()];
    // Guarantees at least one NUL in each input. The `+ 1` lets it land after the last character
    // too, the spot where a parser that stops at a NUL would otherwise accept the text.
    input.insert(random() % (input.size() + 1), 1, '\0');
    const auto result = parse(input);
    // `PrintToString` escapes the NUL and other control bytes, so a failing input stays readable.
    ASSERT_FALSE(result.has_value()) << ::testing::PrintToString(input);
    EXPECT_TRUE(result.error().position.known()) << ::testing::PrintToString(input);
  }
}

// For example, `nested(3)` is `[[[]]]`, with the innermost list empty.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Parse, DepthLimit) {
  // `MAX_DEPTH` itself is already too deep; one level less is the deepest that reads.
  EXPECT_TRUE(parse(nested(MAX_DEPTH - 1)).has_value());
  const auto deep = parse(nested(MAX_DEPTH));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 128");
  // The object is left unclosed, but the depth error must come first. With 100000 levels, a parser
  // that recursed without a limit could exhaust the stack before returning anything.
  const auto deeper = parse("{\"a\":" + nested(100000));
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().message, "recursion limit exceeded");
}

}  // namespace
}  // namespace ramifex::json

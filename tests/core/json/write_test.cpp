/*
 * Fixes the exact text the tree writer gives: numbers, the compact and indented layouts, and
 * quoting. Doubles are checked first by a table and then by reading them back, since the text has
 * to be short and still exact. One sample value is shared by both layout tests, so the two
 * expected texts describe the same tree.
 */
#include "core/json/write.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace ramifex::json {
namespace {

// Whole doubles keep a `.0`, which marks them as floating point when read again. Large values
// change to an exponent between 1e15 and 1e16, and small ones between 1e-5 and 1e-6. NaN and both
// infinities have no JSON form and become `null`.
TEST(FormatF64, Table) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-3.0, "-3.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {0.30000000000000004, "0.30000000000000004"},
      {123456.0, "123456.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e22, "1e22"},
      {1.5e300, "1.5e300"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {2.5e-8, "2.5e-8"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_f64(c.value), c.text);
  }
}

TEST(FormatF64, ReadsBackExactly) {
  // 9007199254740993 is 2 to the 53rd plus 1, which a double cannot hold. The literal is already
  // rounded to ...992, and that is the value that must come back.
  for (double value : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-300, 6.02214076e23, 123.456, 9007199254740993.0}) {
    const std::string text = format_f64(value);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, value) << text;
  }
}

Value sample() {
  Value value = Value::object();
  value["name"] = "x";
  value["list"] = {1, -2, 2.5, true, nullptr};
  value["empty"] = Value::object();
  value["none"] = Value::array();
  // A list of pairs that start with a string becomes an object, so the one-element list for `a` is
  // wrapped in `Value::array` to state its kind.
  value["nested"] = {{"z", 1}, {"a", Value::array({"s"})}};
  return value;
}

TEST(Write, PrettyWithTwoSpaces) {
  // The file form ends with a newline, which the compact form does not have. Members keep the
  // order of insertion: `z` stays before `a`.
  EXPECT_EQ(to_file_text(sample()),
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    -2,\n"
            "    2.5,\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"nested\": {\n"
            "    \"z\": 1,\n"
            "    \"a\": [\n"
            "      \"s\"\n"
            "    ]\n"
            "  }\n"
            "}\n");
}

TEST(Write, Compact) {
  EXPECT_EQ(to_compact(sample()),
            R"({"name":"x","list":[1,-2,2.5,true,null],"empty":{},"none":[],"nested":{"z":1,"a":["s"]}})");
  // The formatter's rules hold inside the writer too: 3.0 does not shrink to 3, and NaN becomes
  // `null`.
  EXPECT_EQ(to_compact(Value(3.0)), "3.0");
  EXPECT_EQ(to_compact(Value(std::nan(""))), "null");
}

TEST(Write, EscapesAndReplacesIllFormedText) {
  // 0x7F is not escaped, unlike the control characters below 0x20. `\xE2\x82` is the start of a
  // three-byte character cut short, and both bytes together give a single U+FFFD.
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_quoted(out, c.text);
    EXPECT_EQ(out, c.quoted);
  }
  Value value = Value::object();
  // Ill-formed bytes are replaced in member names as well as in values, so the output is valid
  // UTF-8 in both places.
  value["k\xFF"] = "v\xC0";
  EXPECT_EQ(to_compact(value), "{\"k\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace ramifex::json

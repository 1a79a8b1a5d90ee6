/*
 * Compares two routes to the same JSON text: calls on the stream writer, and a value tree given to
 * the tree writer. One sample document is spelled out for each route and must stay in step, member
 * by member and in the same order, because the results are compared as whole strings. Two smaller
 * tests cover quoting on its own and writing into a buffer that already has content.
 */
#include "core/json/stream_writer.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/json/write.hpp"

namespace ramifex::json {
namespace {

// The same document through the stream and through the tree writer.
void write_sample(StreamWriter& out) {
  out.begin_object();
  out.key("text");
  out.string("quote \" back \\ nl \n tab \t cr \r bs \b ff \f nul \x01 del \x7f / \u00e9 \U0001F600");
  out.key("bad");
  // The literal is split because a hex escape takes in every hex digit that follows, and `b` is
  // one. `sample_tree` needs the same split.
  out.string("a\xff\xfe" "b");
  out.key("numbers");
  out.begin_array();
  out.unsigned_integer(18446744073709551615u);
  out.integer(-2147483648);
  out.number(1.0);
  out.number(0.1);
  out.number(1e22);
  // JSON has no infinity; the number formatter writes `null` for it.
  out.number(std::numeric_limits<double>::infinity());
  out.end_array();
  // Empty containers get their own members because the pretty style must not break the line inside
  // them.
  out.key("empty array");
  out.begin_array();
  out.end_array();
  out.key("empty object");
  out.begin_object();
  out.end_object();
  out.key("nested");
  out.begin_array();
  out.begin_object();
  out.key("t");
  out.boolean(true);
  out.key("n");
  out.null();
  out.end_object();
  out.begin_array();
  out.boolean(false);
  out.end_array();
  out.end_array();
  out.end_object();
}

// Members are added in the order of the stream calls; swapping two of them would make the texts
// differ.
Value sample_tree() {
  Value tree = Value::object();
  tree["text"] =
      "quote \" back \\ nl \n tab \t cr \r bs \b ff \f nul \x01 del \x7f / \u00e9 \U0001F600";
  tree["bad"] = "a\xff\xfe" "b";
  tree["numbers"] = Value::array();
  tree["numbers"].push_back(18446744073709551615u);
  tree["numbers"].push_back(-2147483648);
  tree["numbers"].push_back(1.0);
  tree["numbers"].push_back(0.1);
  tree["numbers"].push_back(1e22);
  tree["numbers"].push_back(std::numeric_limits<double>::infinity());
  tree["empty array"] = Value::array();
  tree["empty object"] = Value::object();
  Value inner = Value::object();
  inner["t"] = true;
  inner["n"] = nullptr;
  tree["nested"] = Value::array({inner, Value::array({false})});
  return tree;
}

TEST(StreamWriter, MatchesTheTreeWriterInBothStyles) {
  // Pretty style also brings indentation into the comparison, through the nested object and array.
  for (auto style : {StreamWriter::Style::Compact, StreamWriter::Style::Pretty}) {
    std::string text;
    StreamWriter out(text, style);
    write_sample(out);
    const std::string expected =
        style == StreamWriter::Style::Compact ? to_compact(sample_tree()) : to_pretty(sample_tree());
    EXPECT_EQ(text, expected);
  }
}

TEST(StreamWriter, EscapesAsThePageExpects) {
  std::string text;
  append_quoted(text, "a\"b\\c\nd\x1f\u00e9");
  EXPECT_EQ(text, "\"a\\\"b\\\\c\\nd\\u001f\u00e9\"");
}

TEST(StreamWriter, AppendsToWhatTheBufferHolds) {
  std::string text = "prefix:";
  // The writer appends to the caller's string and does not clear it first, so the prefix survives.
  StreamWriter out(text, StreamWriter::Style::Compact);
  out.begin_array();
  out.string("x");
  out.end_array();
  EXPECT_EQ(text, "prefix:[\"x\"]");
}

}  // namespace
}  // namespace ramifex::json

/*
 * Checks both directions of the anchor's JSON form: writing through the stream writer, and
 * decoding from text into a model anchor. Writing gives an object, while reading takes either an
 * object or a two-element array. The failure table fixes the wording and the place of each error,
 * so a change in the shared record reader shows up here too.
 */
#include "core/json/anchor.hpp"

#include <gtest/gtest.h>

namespace ramifex::json {
namespace {

TEST(Anchor, WritesThreadThenBlock) {
  std::string text;
  StreamWriter out(text, StreamWriter::Style::Compact);
  out.begin_array();
  anchor_to_json({"t_1", "b_2"}, out);
  out.end_array();
  EXPECT_EQ(text, R"([{"threadId":"t_1","blockId":"b_2"}])");
}

// Members may come in any order and unknown ones are skipped, but the pair form goes by position:
// thread first, then block.
TEST(Anchor, ReadsObjectOrPair) {
  for (const char* input : {R"({"blockId": "b_2", "extra": [1, {}], "threadId": "t_1"})",
                            R"(["t_1", "b_2"])"}) {
    const auto anchor = decode<model::Anchor>(input);
    ASSERT_TRUE(anchor.has_value()) << input << ": " << anchor.error().text();
    EXPECT_EQ(*anchor, (model::Anchor{"t_1", "b_2"}));
  }
}

struct AnchorCase {
  std::string input;
  std::string error;
};

TEST(Anchor, Errors) {
  // A repeated key is placed at its closing quote, here column 28, and a missing one at the
  // closing brace. With both keys missing, `threadId` is named, being first in field order. A
  // third array element is refused where it starts, at column 12.
  const AnchorCase cases[] = {
        AnchorCase{R"({"threadId": "t", "threadId": "u", "blockId": "b"})",
                   "duplicate field `threadId` at line 1 column 28"},
        AnchorCase{R"({"blockId": "b"})", "missing field `threadId` at line 1 column 16"},
        AnchorCase{R"({})", "missing field `threadId` at line 1 column 2"},
        AnchorCase{R"({"threadId": "t"})", "missing field `blockId` at line 1 column 17"},
        AnchorCase{R"({"threadId": 7, "blockId": "b"})",
                   "invalid type: integer `7`, expected a string at line 1 column 14"},
        AnchorCase{R"({"threadId": null, "blockId": "b"})",
                   "invalid type: unit value, expected a string at line 1 column 17"},
        AnchorCase{R"(["t"])", "invalid length 1, expected struct Anchor with 2 elements at line 1 column 5"},
        AnchorCase{R"([])", "invalid length 0, expected struct Anchor with 2 elements at line 1 column 2"},
        AnchorCase{R"(["t", "b", "c"])", "trailing characters at line 1 column 12"},
        AnchorCase{R"("t_1")", "invalid type: string \"t_1\", expected struct Anchor at line 1 column 5"},
        AnchorCase{R"(  {"threadId": {}, "blockId": "b"})",
                   "invalid type: map, expected a string at line 1 column 15"},
  };
  for (const auto& c : cases) {
    const auto anchor = decode<model::Anchor>(c.input);
    ASSERT_FALSE(anchor.has_value()) << c.input;
    // The text includes line and column, so the cases also pin down the spacing of their inputs.
    EXPECT_EQ(anchor.error().text(), c.error) << c.input;
  }
}

}  // namespace
}  // namespace ramifex::json
